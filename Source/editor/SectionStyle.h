#pragma once

// What the six sections share: their accent colours, how each kind of widget is coloured from its
// section's accent, the title and caption styles, the embedded icons, the dark plate some buttons
// sit on, and the enable rule that a section's own on/off button applies to its other children.
// Every function runs once per widget in a section's constructor (the plate in paint). Message
// thread only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace SectionStyle
{
// One accent per section (ARGB).
constexpr juce::uint32 delayAccent = 0xffc9782d;
constexpr juce::uint32 reverbAccent = 0xff2dc9bf;
constexpr juce::uint32 filterAccent = 0xffc92d2d;
constexpr juce::uint32 duckerAccent = 0xffc92dc2;
constexpr juce::uint32 distortionAccent = 0xff8adc22;
constexpr juce::uint32 masterAccent = 0xffc9b92d;

// The body of a power-glyph switch while it is off.
constexpr juce::uint32 switchBody = 0xff3a3d47;
// The plate under the feedback-link and dry-lock buttons, and its corner size.
constexpr juce::uint32 plateColour = 0xff292b32;
constexpr float plateCorner = 4.0f;

// Icon, round and slope buttons: their on colour is the accent.
void colourTick (juce::ToggleButton&, juce::uint32 accent);
// The delay units' power-glyph switches: the off body and the accent.
void colourSwitch (VendralToggleButton&, juce::uint32 accent);
// Selectors: outline and text in the accent.
void colourSelector (VendralComboBox&, juce::uint32 accent);
// Knobs: the track in the accent at half alpha, the value arc in the accent.
void colourKnob (VendralRotarySlider&, juce::uint32 accent);

// The section's name, centred, transparent to the mouse.
void setUpTitle (VendralSectionLabel&, const juce::String& name);
// A centred caption, transparent to the mouse, in the given font (Inter Light 12 unless a section
// says otherwise).
void setUpCaption (juce::Label&, const juce::String& text);
void setUpCaption (juce::Label&, const juce::String& text, const juce::Font&);

// An embedded SVG as a drawable; null when it does not parse.
std::unique_ptr<juce::Drawable> icon (const char* data, int size);

// The dark rounded plate under `button`, 2 px larger on every side.
void paintPlate (juce::Graphics&, juce::Rectangle<int> buttonBounds);

// Adds the section's title, centred and transparent to the mouse.
void addTitle (juce::Component& section, VendralSectionLabel&, const juce::String& name);
// Gives the section's on/off button its icon and accent, adds it and installs `onChange` as its
// state-change handler (the section's enable rule), which then runs on every change of the
// button's state: clicks, automation, preset loads and state restores.
void addActiveButton (juce::Component& section, VendralIconButton&, const char* svg, int svgSize, juce::uint32 accent,
                      std::function<void()> onChange);
// Colours and adds knobs, in order.
void addKnobs (juce::Component& section, std::initializer_list<VendralRotarySlider*>, juce::uint32 accent);

// The enable rule: every child of `section` but `except` enabled exactly when `on`. Works on a
// copy of the child list, so a handler that changes the children cannot upset it.
void enableChildrenExcept (juce::Component& section, const juce::Component& except, bool on);
} // namespace SectionStyle
