// The six sections as built: every child in the order it is added, in its place at the built
// size, with its class, colours, text, font and icon; the layouts at any size; and a control
// given a parameter ID the manager does not hold.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/SectionLayout.h"
#include "editor/SectionTables.h"
#include "widgets/Stylesheet.h"
#include "widgets/VendralLookAndFeel.h"

#include <random>

namespace
{
using namespace editortest;
using namespace sectiontables;

// Whether `c` is the kind its style names, with the colours, text and font the style asks for.
void expectStyle (const Child& child, juce::uint32 accentValue, const std::string& where)
{
    // The accent is stored under a different JUCE colour ID for each kind of control: the tick
    // colour for buttons, the outline for selectors and the fill for knobs. The branches below
    // look it up accordingly.
    const juce::Colour accent (accentValue);
    auto* c = child.component;
    // A failed ASSERT inside this lambda returns from the lambda only, and one in a branch below
    // returns from expectStyle only. Either way the calling test carries on with the next child.
    auto expectCaption = [&] (const juce::Font& font) {
        auto* label = dynamic_cast<juce::Label*> (c);
        ASSERT_NE (label, nullptr) << where;
        // Together the two casts demand a label that is not a section title, so a title standing
        // where a caption belongs fails here.
        EXPECT_EQ (dynamic_cast<VendralSectionLabel*> (c), nullptr) << where;
        EXPECT_EQ (label->getText(), child.text) << where;
        // The fonts are compared as a whole, and the typeface name, style and height are printed
        // by hand so that a mismatch can be read from the message.
        EXPECT_TRUE (label->getFont() == font) << where << ": " << label->getFont().getTypefaceName() << " " << label->getFont().getTypefaceStyle()
                                               << " " << label->getFont().getHeight();
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred) << where;
        // Both flags must come back false: the first covers the label itself, the second its
        // children. Captions can lie over a control, as the delay's time captions do over the
        // bottom 14 pixels of their selectors, and a label that took clicks would keep them from
        // the box beneath.
        bool self = true, children = true;
        label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << where << " takes clicks";
    };
    // There is no default branch, so a new Style value needs a case here; without one its rows
    // would pass with nothing about their style checked.
    switch (child.style)
    {
        case Style::title:
        {
            auto* title = dynamic_cast<VendralSectionLabel*> (c);
            ASSERT_NE (title, nullptr) << where;
            EXPECT_EQ (title->getText(), child.text) << where;
            // withHeight sets the overall font height, while the Inter captions use
            // withPointHeight, so the two calls are not interchangeable even with the same number.
            EXPECT_TRUE (title->getFont() == Stylesheet::InterBold().withHeight (28.0f)) << where;
            EXPECT_EQ (title->getJustificationType(), juce::Justification::centred) << where;
            bool self = true, children = true;
            title->getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self || children) << where << " takes clicks";
            break;
        }
        case Style::caption: expectCaption (Stylesheet::InterLight().withPointHeight (12.0f)); break;
        case Style::caption16: expectCaption (Stylesheet::InterLight().withPointHeight (16.0f)); break;
        case Style::plainCaption14: expectCaption (juce::Font (14.0f, juce::Font::plain)); break;
        case Style::icon:
        {
            auto* button = dynamic_cast<VendralIconButton*> (c);
            ASSERT_NE (button, nullptr) << where;
            EXPECT_NE (button->icon, nullptr) << where << " has no icon";
            EXPECT_EQ (button->findColour (juce::ToggleButton::tickColourId), accent) << where;
            break;
        }
        case Style::round:
        case Style::carrier:
            ASSERT_NE (dynamic_cast<VendralResetButton*> (c), nullptr) << where;
            // A carrier is never placed, so its class is enough and its accent is not compared.
            if (child.style == Style::round)
            {
                EXPECT_EQ (c->findColour (juce::ToggleButton::tickColourId), accent) << where;
            }
            break;
        case Style::unitSwitch:
            ASSERT_NE (dynamic_cast<VendralToggleButton*> (c), nullptr) << where;
            // The text colour is a fixed dark tone shared by the unit switches, not one derived
            // from the section's accent.
            EXPECT_EQ (c->findColour (juce::ToggleButton::textColourId), juce::Colour (0xff3a3d47)) << where;
            EXPECT_EQ (c->findColour (juce::ToggleButton::tickColourId), accent) << where;
            break;
        case Style::selector:
            ASSERT_NE (dynamic_cast<VendralComboBox*> (c), nullptr) << where;
            EXPECT_EQ (c->findColour (juce::ComboBox::outlineColourId), accent) << where;
            break;
        case Style::knob:
        case Style::knobFromCentre:
        {
            auto* knob = dynamic_cast<VendralRotarySlider*> (c);
            ASSERT_NE (knob, nullptr) << where;
            EXPECT_EQ (knob->label, child.text) << where;
            EXPECT_EQ (knob->parameterID, child.parameter) << where;
            // Checked in both directions: an ordinary knob must have the flag off. In the table
            // only the delay and reverb gain knobs start from the centre; the distortion's gain
            // knob does not.
            EXPECT_EQ (knob->fromCentre, child.style == Style::knobFromCentre) << where;
            // The cast selects the withAlpha overload that takes a byte from 0 to 255, so 0x80 is
            // roughly half opacity. The other overload takes a float from 0 to 1.
            EXPECT_EQ (knob->findColour (juce::Slider::backgroundColourId), accent.withAlpha ((juce::uint8) 0x80)) << where;
            EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId), accent) << where;
            break;
        }
        case Style::slope:
            ASSERT_NE (dynamic_cast<VendralFilterButton*> (c), nullptr) << where;
            EXPECT_EQ (c->findColour (juce::ToggleButton::tickColourId), accent) << where;
            break;
    }
}

TEST (Sections, EveryChildInOrderInItsPlaceWithItsClassColoursTextAndFont)
{
    Plugin plugin;
    // Declared after the plugin, so it is destroyed first and its processor is still alive while
    // the editor is torn down.
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    auto& content = editor.editorComponent;
    for (const auto& section : sections (content))
    {
        auto& s = *section.component;
        EXPECT_EQ (s.getBounds(), section.bounds) << section.name;
        EXPECT_FALSE (s.isOpaque()) << section.name;
        // Equal counts catch a child that has no row, which the loop below would never visit.
        // Being an ASSERT, a mismatch ends the whole test, since comparing shifted indices would
        // only produce misleading failures.
        ASSERT_EQ (s.getNumChildComponents(), (int) section.children.size()) << section.name;
        for (size_t i = 0; i < section.children.size(); ++i)
        {
            const auto& child = section.children[i];
            const auto where = std::string (section.name) + " " + child.name;
            // Compares addresses, not names, so two controls of the same class added in swapped
            // order are still told apart.
            EXPECT_EQ (s.getChildComponent ((int) i), child.component) << where << " should be child " << i;
            EXPECT_EQ (child.component->getBounds(), child.bounds) << where << ": " << child.component->getBounds().toString();
            EXPECT_TRUE (child.component->isVisible()) << where;
            expectStyle (child, section.accent, where);
        }
    }

    // The filter's slope buttons: one radio group per filter, so exactly one of a pair is lit.
    auto& f = content.filterSection;
    // JUCE applies a radio group among siblings with the same non-zero ID. The four slope buttons
    // share one parent, so the pairs need different IDs; with a single ID, choosing a high-pass
    // slope would switch off the low-pass choice.
    for (auto* b : { &f.highPass12Button, &f.highPass24Button })
        EXPECT_EQ (b->getRadioGroupId(), 1001);
    for (auto* b : { &f.lowPass12Button, &f.lowPass24Button })
        EXPECT_EQ (b->getRadioGroupId(), 1002);
    // Zero means no radio group. The carriers are siblings of the slope buttons, so a carrier with
    // ID 1001 or 1002 would join that pair and be switched along with it.
    EXPECT_EQ (f.highPassSlopeCarrier.getRadioGroupId(), 0);
    EXPECT_EQ (f.lowPassSlopeCarrier.getRadioGroupId(), 0);
}

// Every rectangle of every section layout, by name, for the checks below.
std::vector<std::pair<const char*, juce::Rectangle<int>>> allRects (int w, int h)
{
    // Each layout is computed for the same w and h, whatever size that section has in the real
    // content. The functions need only two numbers, so no plugin or component has to be built.
    const auto d = SectionLayout::delay (w, h);
    const auto r = SectionLayout::reverb (w, h);
    const auto f = SectionLayout::filter (w, h);
    const auto k = SectionLayout::ducker (w, h);
    const auto x = SectionLayout::distortion (w, h);
    const auto m = SectionLayout::master (w, h);
    return {
        { "delay title", d.header.title },
        { "delay active", d.header.activeButton },
        { "delay reset caption", d.header.slotCaption },
        { "delay reset", d.header.slotButton },
        { "unit one", d.unitOneSwitch },
        { "unit two", d.unitTwoSwitch },
        { "unit one time", d.unitOneTime },
        { "unit two time", d.unitTwoTime },
        { "unit one caption", d.unitOneTimeCaption },
        { "unit two caption", d.unitTwoTimeCaption },
        { "delay damping", d.damping },
        { "unit one feedback", d.unitOneFeedback },
        { "unit two feedback", d.unitTwoFeedback },
        { "link", d.feedbackLink },
        { "link plate", d.linkPlate },
        { "delay gain", d.gain },
        { "reverb title", r.header.title },
        { "reverb time", r.time },
        { "reverb damping", r.damping },
        { "diffusion", r.diffusion },
        { "size", r.size },
        { "reverb gain", r.gain },
        { "reverb type", r.type },
        { "reverb type caption", r.typeCaption },
        { "filter title", f.header.title },
        { "hp frequency", f.hpFrequency },
        { "lp frequency", f.lpFrequency },
        { "hp resonance", f.hpResonance },
        { "lp resonance", f.lpResonance },
        { "hp12", f.hp12 },
        { "hp24", f.hp24 },
        { "lp12", f.lp12 },
        { "lp24", f.lp24 },
        { "hp12 caption", f.hp12Caption },
        { "hp24 caption", f.hp24Caption },
        { "lp12 caption", f.lp12Caption },
        { "lp24 caption", f.lp24Caption },
        { "Low-Cut", f.lowCutCaption },
        { "High-Cut", f.highCutCaption },
        { "ducker title", k.header.title },
        { "Fixed caption", k.header.slotCaption },
        { "Fixed", k.header.slotButton },
        { "low-cut", k.lowCut },
        { "threshold", k.threshold },
        { "release", k.release },
        { "ratio", k.ratio },
        { "ducker mix", k.mix },
        { "distortion title", x.title },
        { "distortion active", x.activeButton },
        { "routing", x.routing },
        { "Route", x.routingCaption },
        { "distortion type", x.type },
        { "Type", x.typeCaption },
        { "drive", x.drive },
        { "distortion gain", x.gain },
        { "distortion mix", x.mix },
        { "master title", m.title },
        { "width", m.width },
        { "master mix", m.mix },
        { "dry lock", m.dryLock },
        { "dry-lock plate", m.dryLockPlate },
        { "wet solo", m.wetSolo },
        { "Solo", m.wetSoloCaption },
        { "limiter", m.limiter },
        { "Limiter", m.limiterCaption },
    };
}

TEST (Sections, LayoutsNeverGoNegativeAtAnySize)
{
    // The fixed seed repeats the same sizes on every run with a given standard library. The
    // engine's output is defined by the standard, but the distribution's mapping is not, so
    // another library may try other sizes.
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> side (0, 1400);
    for (int i = 0; i < 2000; ++i)
    {
        // The degenerate corners first: nothing, a line, a few points.
        const int w = i < 36 ? (i % 6) * 12 : side (rng);
        // The first 36 passes walk a 6 by 6 grid from 0 to 60 in steps of 12: pass 0 is 0 x 0,
        // pass 7 is 12 x 12 and pass 35 is 60 x 60. Random sides take over from pass 36.
        const int h = i < 36 ? (i / 6) * 12 : side (rng);
        for (const auto& [name, r] : allRects (w, h))
        {
            EXPECT_GE (r.getWidth(), 0) << name << " at " << w << " x " << h;
            EXPECT_GE (r.getHeight(), 0) << name << " at " << w << " x " << h;
        }
        // The distortion's three blocks: the title column (a third less 20, which the plain formula
        // makes negative below 60 wide) never reaches past the width.
        const auto x = SectionLayout::distortion (w, h);
        EXPECT_LE (x.title.getWidth(), w) << w << " x " << h;
        // The third is truncated before 20 is taken off: a width of 100 gives 33 - 20 = 13. At 48
        // the result is 16 - 20 = -4, which the outer max raises to 0.
        EXPECT_EQ (x.title.getWidth(), std::max (0, std::min (w, (int) ((float) w / 3.0f) - 20))) << w;
    }
    // Negative sizes are taken as nothing.
    for (const auto& [name, r] : allRects (-50, -7))
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << name;
}

TEST (Sections, ComponentsAtRandomSizesKeepEveryChildNonNegativeAndTheCarriersUnplaced)
{
    Plugin plugin;
    HalvexTovrinEditorComponent content (*plugin.processor);
    // Gives the content its built size first, so the loop below disturbs only the sections and the
    // content itself stays at 1250 x 810.
    content.setSize (1250, 810);
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> side (0, 700);
    for (int i = 0; i < 80; ++i)
    {
        // The first four passes use 0 x 0, 1 x 2, 2 x 4 and 3 x 6, sizes that random draws up to
        // 700 would seldom hit.
        const int w = i < 4 ? i : side (rng), h = i < 4 ? i * 2 : side (rng);
        for (const auto& section : sections (content))
        {
            // A size change makes JUCE call resized() before setSize returns, so the children
            // already have their new bounds in the loop that follows.
            section.component->setSize (w, h);
            for (auto* child : section.component->getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << section.name << " at " << w << " x " << h;
            // A JUCE image needs at least one pixel each way, so a zero side is raised to 1 for
            // the image only; the section keeps its zero size.
            juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true);
            juce::Graphics g (image);
            // Draws the section with its children. The pixels are not examined; the step is there
            // to run the paint code at odd sizes.
            section.component->paintEntireComponent (g, false);
        }
        EXPECT_EQ (content.filterSection.highPassSlopeCarrier.getBounds(), juce::Rectangle<int>()) << w << " x " << h;
        EXPECT_EQ (content.filterSection.lowPassSlopeCarrier.getBounds(), juce::Rectangle<int>()) << w << " x " << h;
    }
    content.setSize (1250, 810);
    // Only the sections were resized, so the content already measures 1250 x 810 and the setSize
    // before this changes nothing and triggers no layout. The direct call is what puts the
    // sections back in their places.
    content.resized();
    for (const auto& section : sections (content))
        EXPECT_EQ (section.component->getBounds(), section.bounds) << section.name;
}

TEST (Sections, ControlsOfAnUnknownParameterNeitherThrowNorBind)
{
    Plugin plugin;
    auto& manager = plugin.processor->parameterManager;

    // A selector: an empty box, bound to nothing.
    std::unique_ptr<VendralComboBox> box;
    EXPECT_NO_THROW (box = std::make_unique<VendralComboBox> (manager, "noSuchParameter"));
    // Stops the test if construction threw and left the pointer null, because the following lines
    // dereference it.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumItems(), 0);

    // The hovered caption falls back to the control's own label instead of throwing from paint.
    EXPECT_EQ (VendralLookAndFeel::valueText (&manager, "noSuchParameter", 0.5, "Drive"), "Drive");
    // A null manager gives the label as well, even with an ID that does exist.
    EXPECT_EQ (VendralLookAndFeel::valueText (nullptr, ParameterIDs::delayOneFb, 0.5, "Feedback"), "Feedback");
    // The value is taken in the parameter's own units, not as a 0 to 1 proportion: 25.0 reads "25
    // %" and 250.0 reads "250 ms", with a space before the unit and no decimals.
    EXPECT_EQ (VendralLookAndFeel::valueText (&manager, ParameterIDs::delayOneFb, 25.0, "Feedback"), "25 %");
    EXPECT_EQ (VendralLookAndFeel::valueText (&manager, ParameterIDs::duckerRel, 250.0, "Release"), "250 ms");

    // A knob and a fader of an unknown ID paint like any other.
    VendralLookAndFeel lookAndFeel;
    VendralRotarySlider knob ("Drive", manager, "noSuchParameter");
    // The fader takes its label last, while the knob takes it first.
    VendralVerticalSlider fader (manager, "noSuchParameter", "IN");
    // The casts give the three pointers one common type, which the braced list needs for the loop
    // to deduce its element type.
    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &fader, (juce::Component*) box.get() })
    {
        c->setLookAndFeel (&lookAndFeel);
        c->setSize (80, 100);
        EXPECT_NO_THROW (snapshot (*c));
        // The box was declared before the look-and-feel and so outlives it. JUCE asserts when a
        // look-and-feel is destroyed while a component still uses it, so each control is detached
        // before the scope ends.
        c->setLookAndFeel (nullptr);
    }
}
} // namespace
