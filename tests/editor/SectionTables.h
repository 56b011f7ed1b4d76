/*
 * Pairs the live child components of a HalvexTovrinEditorComponent with the literal values they
 * are expected to have. sections() takes the component, binds a short reference to each of its six
 * sections, and returns one Section per reference, whose Child rows hold pointers to the real
 * controls beside hand-written rectangles, styles, texts and parameter IDs. The outer rectangle of
 * a section is looked up through sectionBounds() in contenttable instead of being written here. A
 * caller walks the rows and compares each pointer's state with its literals. The rectangles hold
 * only while the content is laid out at 1250 x 810, but the pointers stay usable at other sizes.
 */
#pragma once

// The six sections as the tests expect them: every child in the order it is added, with its
// rectangle at the section's built size, how it is styled, its text and the parameter it shows.
// The rectangles are written out here by hand, not computed by the code under test, so the
// bounds tests and the overlay pictures compare the editor against an independent table.

#include "editor/ContentTable.h"
#include "editor/HalvexTovrinEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace sectiontables
{
using Rect = juce::Rectangle<int>;

// Each value selects the branch of expectStyle that a row goes through, so it fixes the expected
// class and, where they apply, the colours and font. Values can share a class: round and carrier
// are both VendralResetButton, and the two knob styles differ only in the fromCentre flag they
// expect.
enum class Style
{
    title,          // VendralSectionLabel
    caption,        // juce::Label, Inter Light 12
    caption16,      // juce::Label, Inter Light 16
    // This 14 is JUCE's overall font height, whereas the Inter captions are given point heights,
    // so the three numbers are not on one scale.
    plainCaption14, // juce::Label, the framework's default typeface at 14, plain
    icon,           // VendralIconButton with its icon
    round,          // VendralResetButton
    carrier,        // VendralResetButton that holds a slope and is never placed
    unitSwitch,     // VendralToggleButton
    selector,       // VendralComboBox
    knob,           // VendralRotarySlider, arc from the start
    knobFromCentre, // VendralRotarySlider, arc from 12 o'clock
    slope           // VendralFilterButton
};

// An aggregate filled by position: name, component, bounds, style, text, parameter. Three of the
// members are const char*, so swapping a name with a text still compiles and shows up only as a
// failing comparison or a misleading message. Keep the member order and the rows in step.
struct Child
{
    const char* name;
    // Points at a member of the editor component and owns nothing, so a row must not be used after
    // that component is destroyed.
    juce::Component* component;
    Rect bounds;
    Style style;
    const char* text;      // title, caption or knob label; "" for none
    // The filter's four slope buttons have nullptr because the slope parameters are listed on the
    // two carriers instead: filterHPFSlope on the high-pass carrier and filterLPFSlope on the
    // low-pass one.
    const char* parameter; // the bound parameter (a carrier's slope); nullptr for none
};

struct Section
{
    // Serves in failure messages and is also the text sectionBounds() turns into a lookup key, so
    // "Reverb" becomes "reverbSection". Changing the wording here changes which content rectangle
    // is fetched.
    const char* name;
    juce::Component* component;
    // Relative to the content, while the bounds in the Child rows are relative to the section.
    // Both are plain Rect values, so the compiler does not catch a mix-up.
    Rect bounds; // in the content at 1250 x 810
    // Packed as 0xAARRGGBB, fully opaque in the six sections. The knob check also derives its
    // background from it by lowering the alpha to 0x80: 0xffc9782d becomes 0x80c9782d.
    juce::uint32 accent;
    // The position in this vector is the expected child index, and the size is the expected child
    // count. A control added to a section therefore needs its row at the same position, or the
    // rows after it are compared with the wrong components.
    std::vector<Child> children; // in the order they are added
};

// Where each section sits in the content at 1250 x 810: "Delay" is the content's delaySection.
inline Rect sectionBounds (const std::string& name) { return contenttable::bounds (juce::String (name).toLowerCase().toStdString() + "Section"); }

// Builds a fresh table on each call from addresses inside c, which must outlive the result. It
// reads no state of the controls, so it can be called before or after a resize; the rectangles it
// returns stay those of the built size either way.
inline std::vector<Section> sections (HalvexTovrinEditorComponent& c)
{
    auto& d = c.delaySection;
    auto& r = c.reverbSection;
    auto& f = c.filterSection;
    auto& k = c.duckerSection;
    auto& x = c.distortionSection;
    auto& m = c.masterSection;
    using S = Style;
    // JUCE draws later children over earlier ones, so row order is also stacking order. In the
    // delay the time selector spans y 88 to 128 and its caption, added later, starts at 114, which
    // puts the caption on top of the selector's last 14 pixels. In the reverb the type caption
    // comes first and lies behind its selector. Rectangles are compared exactly, so one-pixel
    // differences between like controls, such as the 75 and 76 wide feedback knobs, must not be
    // evened out.
    return {
        { "Delay",
          &d,
          sectionBounds ("Delay"),
          0xffc9782d,
          {
              { "title", &d.title, { 0, 0, 271, 43 }, S::title, "Delay", nullptr },
              { "active button", &d.activeButton, { 5, 5, 35, 33 }, S::icon, "", ParameterIDs::delayActive },
              { "reset caption", &d.resetCaption, { 226, 3, 45, 15 }, S::caption, "Reset", nullptr },
              { "reset button", &d.resetButton, { 234, 15, 29, 28 }, S::round, "", ParameterIDs::delayReset },
              { "unit-one switch", &d.unitOneSwitch, { 20, 48, 95, 28 }, S::unitSwitch, "", ParameterIDs::delayOneActive },
              { "unit-one time", &d.unitOneTime, { 17, 88, 100, 40 }, S::selector, "", ParameterIDs::delayOneTime },
              { "unit-one feedback", &d.unitOneFeedback, { 30, 198, 75, 95 }, S::knob, "Feedback", ParameterIDs::delayOneFb },
              { "unit-one time caption", &d.unitOneTimeCaption, { 17, 114, 100, 40 }, S::caption, "Time", nullptr },
              { "unit-two switch", &d.unitTwoSwitch, { 189, 48, 28, 28 }, S::unitSwitch, "", ParameterIDs::delayTwoActive },
              { "unit-two time", &d.unitTwoTime, { 153, 88, 100, 40 }, S::selector, "", ParameterIDs::delayTwoTime },
              { "unit-two feedback", &d.unitTwoFeedback, { 165, 198, 76, 95 }, S::knob, "Feedback", ParameterIDs::delayTwoFb },
              { "unit-two time caption", &d.unitTwoTimeCaption, { 153, 114, 100, 40 }, S::caption, "Time", nullptr },
              { "damping knob", &d.dampingKnob, { 107, 141, 55, 75 }, S::knob, "Damp", ParameterIDs::delayDampFreq },
              { "feedback-link button", &d.feedbackLinkButton, { 124, 234, 23, 23 }, S::icon, "", ParameterIDs::feedbackLink },
              { "gain knob", &d.gainKnob, { 92, 278, 87, 106 }, S::knobFromCentre, "Gain", ParameterIDs::delayGain },
          } },
        { "Reverb",
          &r,
          sectionBounds ("Reverb"),
          0xff2dc9bf,
          {
              { "type caption", &r.typeCaption, { 85, 165, 100, 40 }, S::caption, "Type", nullptr },
              { "title", &r.title, { 0, 0, 270, 43 }, S::title, "Reverb", nullptr },
              { "active button", &r.activeButton, { 5, 5, 35, 33 }, S::icon, "", ParameterIDs::reverbActive },
              { "reset caption", &r.resetCaption, { 225, 3, 45, 15 }, S::caption, "Reset", nullptr },
              { "reset button", &r.resetButton, { 233, 15, 29, 28 }, S::round, "", ParameterIDs::reverbReset },
              { "time knob", &r.timeKnob, { 30, 53, 75, 95 }, S::knob, "Time", ParameterIDs::reverbTime },
              { "damping knob", &r.dampingKnob, { 165, 53, 75, 95 }, S::knob, "Damp", ParameterIDs::reverbDampFreq },
              { "diffusion knob", &r.diffusionKnob, { 30, 168, 75, 95 }, S::knob, "Diffusion", ParameterIDs::reverbDiffusion },
              { "size knob", &r.sizeKnob, { 165, 168, 75, 95 }, S::knob, "Size", ParameterIDs::reverbSize },
              { "gain knob", &r.gainKnob, { 92, 278, 86, 106 }, S::knobFromCentre, "Gain", ParameterIDs::reverbGain },
              { "type selector", &r.typeSelector, { 85, 139, 100, 40 }, S::selector, "", ParameterIDs::reverbType },
          } },
        { "Filter",
          &f,
          sectionBounds ("Filter"),
          0xffc92d2d,
          {
              { "title", &f.title, { 0, 0, 269, 43 }, S::title, "Filter", nullptr },
              { "active button", &f.activeButton, { 5, 5, 34, 33 }, S::icon, "", ParameterIDs::filterActive },
              { "high-pass frequency", &f.highPassFrequency, { 30, 53, 74, 95 }, S::knob, "Frequency", ParameterIDs::filterHPFFreq },
              { "high-pass resonance", &f.highPassResonance, { 30, 168, 74, 95 }, S::knob, "Resonance", ParameterIDs::filterHPFRes },
              { "high-pass 12 dB button", &f.highPass12Button, { 8, 306, 67, 29 }, S::slope, "", nullptr },
              { "high-pass 24 dB button", &f.highPass24Button, { 59, 306, 67, 29 }, S::slope, "", nullptr },
              { "low-pass 12 dB button", &f.lowPass12Button, { 142, 306, 67, 29 }, S::slope, "", nullptr },
              { "low-pass 24 dB button", &f.lowPass24Button, { 193, 306, 67, 29 }, S::slope, "", nullptr },
              { "low-pass frequency", &f.lowPassFrequency, { 164, 53, 75, 95 }, S::knob, "Frequency", ParameterIDs::filterLPFFreq },
              { "low-pass resonance", &f.lowPassResonance, { 164, 168, 75, 95 }, S::knob, "Resonance", ParameterIDs::filterLPFRes },
              { "high-pass carrier", &f.highPassSlopeCarrier, { 0, 0, 0, 0 }, S::carrier, "", ParameterIDs::filterHPFSlope },
              { "low-pass carrier", &f.lowPassSlopeCarrier, { 0, 0, 0, 0 }, S::carrier, "", ParameterIDs::filterLPFSlope },
              { "Low-Cut caption", &f.lowCutCaption, { 0, 331, 134, 58 }, S::caption16, "Low-Cut", nullptr },
              { "High-Cut caption", &f.highCutCaption, { 134, 331, 135, 58 }, S::caption16, "High-Cut", nullptr },
              { "high-pass 12 dB caption", &f.highPass12Caption, { 7, 281, 67, 29 }, S::caption, "12dB", nullptr },
              { "high-pass 24 dB caption", &f.highPass24Caption, { 60, 281, 67, 29 }, S::caption, "24dB", nullptr },
              { "low-pass 12 dB caption", &f.lowPass12Caption, { 141, 281, 67, 29 }, S::caption, "12dB", nullptr },
              { "low-pass 24 dB caption", &f.lowPass24Caption, { 194, 281, 67, 29 }, S::caption, "24dB", nullptr },
          } },
        { "Ducker",
          &k,
          sectionBounds ("Ducker"),
          0xffc92dc2,
          {
              { "title", &k.title, { 0, 0, 269, 43 }, S::title, "Ducker", nullptr },
              { "active button", &k.activeButton, { 5, 5, 34, 33 }, S::icon, "", ParameterIDs::duckerActive },
              { "low-cut knob", &k.lowCutKnob, { 30, 53, 74, 95 }, S::knob, "Low-Cut", ParameterIDs::duckerFilterFreq },
              { "threshold knob", &k.thresholdKnob, { 164, 53, 75, 95 }, S::knob, "Threshold", ParameterIDs::duckerThresh },
              { "release knob", &k.releaseKnob, { 30, 168, 74, 95 }, S::knob, "Release", ParameterIDs::duckerRel },
              { "ratio knob", &k.ratioKnob, { 164, 168, 75, 95 }, S::knob, "Ratio", ParameterIDs::duckerRatio },
              { "mix knob", &k.mixKnob, { 91, 278, 87, 106 }, S::knob, "Mix", ParameterIDs::duckerMix },
              { "Fixed caption", &k.fixedCaption, { 225, 3, 44, 15 }, S::caption, "Fixed", nullptr },
              { "fixed-pulse button", &k.fixedButton, { 233, 15, 28, 28 }, S::round, "", ParameterIDs::duckerInput },
          } },
        { "Distortion",
          &x,
          sectionBounds ("Distortion"),
          0xff8adc22,
          {
              { "title", &x.title, { 0, 0, 211, 80 }, S::title, "Distortion", nullptr },
              { "active button", &x.activeButton, { 5, 25, 35, 30 }, S::icon, "", ParameterIDs::distortionActive },
              { "routing selector", &x.routingSelector, { 218, 20, 100, 40 }, S::selector, "", ParameterIDs::distortionRouting },
              { "Route caption", &x.routingCaption, { 218, 47, 100, 40 }, S::caption, "Route", nullptr },
              { "type selector", &x.typeSelector, { 334, 20, 100, 40 }, S::selector, "", ParameterIDs::distortionType },
              { "Type caption", &x.typeCaption, { 334, 47, 100, 40 }, S::caption, "Type", nullptr },
              { "drive knob", &x.driveKnob, { 454, 0, 60, 80 }, S::knob, "Drive", ParameterIDs::distortionDrive },
              { "gain knob", &x.gainKnob, { 538, 0, 60, 80 }, S::knob, "Gain", ParameterIDs::distortionGain },
              { "dry/wet knob", &x.mixKnob, { 622, 0, 61, 80 }, S::knob, "Dry/Wet", ParameterIDs::distortionMix },
          } },
        { "Master",
          &m,
          sectionBounds ("Master"),
          0xffc9b92d,
          {
              { "title", &m.title, { 0, 0, 101, 80 }, S::title, "Master", nullptr },
              { "width knob", &m.widthKnob, { 104, 0, 61, 80 }, S::knob, "Width", ParameterIDs::masterWidth },
              { "dry/wet knob", &m.mixKnob, { 178, 0, 61, 80 }, S::knob, "Dry/Wet", ParameterIDs::masterMix },
              { "dry-lock button", &m.dryLockButton, { 258, 29, 22, 22 }, S::icon, "", ParameterIDs::masterDryLock },
              { "wet-solo button", &m.wetSoloButton, { 305, 12, 28, 56 }, S::round, "", ParameterIDs::masterWetSolo },
              { "Solo caption", &m.wetSoloCaption, { 293, 27, 52, 80 }, S::plainCaption14, "Solo", nullptr },
              { "limiter button", &m.limiterButton, { 357, 12, 28, 56 }, S::round, "", ParameterIDs::masterLimiterActive },
              { "Limiter caption", &m.limiterCaption, { 345, 27, 52, 80 }, S::plainCaption14, "Limiter", nullptr },
          } },
    };
}

// The dark plates, in section coordinates: under the delay's link and the master's dry lock.
inline const Rect delayLinkPlate { 122, 232, 27, 27 };
// Each plate reaches 2 pixels beyond its button on every side: the dry-lock button at 258, 29 is
// 22 square, so the plate starts at 256, 27 and is 26 square. Moving or resizing a button means
// adjusting its plate too. The plates have no Child row, as the exact child count leaves no room
// for them as components.
inline const Rect masterDryLockPlate { 256, 27, 26, 26 };
} // namespace sectiontables
