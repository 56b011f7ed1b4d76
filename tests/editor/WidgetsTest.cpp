// The widget kit bound to the real parameters: how each control is set up, what it binds to, and
// the faults of the framework's defaults that the kit switches off.
#include "editor/EditorTestSupport.h"
#include "widgets/Stylesheet.h"
#include "widgets/VendralButtons.h"
#include "widgets/VendralLookAndFeel.h"
#include "widgets/VendralWidgets.h"

namespace
{
using namespace editortest;

TEST (Widgets, KnobIsARotaryDragWithoutTextBoxOrDoubleClickReset)
{
    // Declared first and so destroyed last: the knob, which is bound to this plugin's parameters,
    // goes before them. The other tests that bind controls keep the same order.
    Plugin plugin;
    auto& manager = plugin.processor->parameterManager;
    VendralRotarySlider knob ("Feedback", manager, ParameterIDs::delayOneFb);
    // Gives the knob an area, so that the double-click at (40, 40) further down lands on its
    // centre.
    knob.setBounds (0, 0, 80, 80);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.getRotaryParameters();
    // JUCE measures rotary angles clockwise from twelve o'clock, so 1.25 pi to 2.75 pi is 225 to
    // 495 degrees: a sweep of 270 degrees with the gap centred at the bottom.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_FALSE (knob.isDoubleClickReturnEnabled());
    EXPECT_FALSE (knob.fromCentre);
    EXPECT_EQ (knob.label, "Feedback");
    EXPECT_EQ (knob.parameterID, ParameterIDs::delayOneFb);

    // Bound both ways: the parameter moves the knob and the knob moves the parameter.
    auto& parameter = plugin.parameter (ParameterIDs::delayOneFb);
    // The parameter takes normalised values from 0 to 1 while the knob holds plain ones, hence the
    // conversion on each comparison.
    parameter.setValueNotifyingHost (0.8f);
    EXPECT_NEAR (knob.getValue(), parameter.convertFrom0to1 (0.8f), 1.0e-4);
    // The synchronous notification runs the knob's listeners before setValue returns, so the
    // parameter can be read on the next line without running the message loop.
    knob.setValue (parameter.convertFrom0to1 (0.25f), juce::sendNotificationSync);
    EXPECT_NEAR (parameter.getValue(), 0.25f, 1.0e-3f) << "the parameter's step";

    // A real double-click leaves the value where it was.
    const auto before = knob.getValue();
    knob.mouseDoubleClick (mouseAt (knob, { 40.0f, 40.0f }, 2));
    EXPECT_EQ (knob.getValue(), before);
}

TEST (Widgets, FaderIsLinearVerticalWithoutResetAndDragsOverItsHeight)
{
    Plugin plugin;
    VendralVerticalSlider fader (plugin.processor->parameterManager, ParameterIDs::masterInputGain, "IN");
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (fader.isDoubleClickReturnEnabled());
    EXPECT_EQ (fader.label, "IN");

    // (width, height) -> pixels for a full sweep; a squeezed fader still drags.
    const std::tuple<int, int, int> sizes[] = { { 51, 674, 623 }, { 49, 674, 625 }, { 40, 41, 1 }, { 50, 50, 1 }, { 60, 10, 1 }, { 0, 0, 1 } };
    for (const auto& [w, h, expected] : sizes)
    {
        fader.setSize (w, h);
        // The expected distance is the height less the width, but at least 1: 674 - 51 = 623,
        // while 50 - 50 = 0 and 10 - 60 = -50 both give 1. JUCE needs a drag distance above zero.
        // It is worked out from the current size, so the size is set first.
        fader.setDragSensitivityFromSize();
        EXPECT_EQ (fader.getMouseDragSensitivity(), expected) << w << " x " << h;
    }
}

TEST (Widgets, ComboItemsAreTheChoiceTextsOfEveryChoiceParameter)
{
    Plugin plugin;
    auto& manager = plugin.processor->parameterManager;
    int choiceParameters = 0;
    for (const auto& [id, record] : manager.paramMap)
    {
        if (record.type != ParameterManager::ParamData::Choice)
            continue;
        ++choiceParameters;
        VendralComboBox combo (manager, id);
        ASSERT_EQ (combo.getNumItems(), record.choices.size()) << id;
        for (int i = 0; i < record.choices.size(); ++i)
        {
            EXPECT_EQ (combo.getItemText (i), record.choices[i]) << id;
            // Item IDs start at 1 because JUCE keeps 0 for "nothing selected"; choice index 0
            // therefore has ID 1.
            EXPECT_EQ (combo.getItemId (i), i + 1) << id;
        }
        // The attachment selects the parameter's current choice and follows it.
        auto& parameter = plugin.parameter (id);
        // The plain value of a choice parameter is its index as a float, so it is rounded before
        // the comparison.
        EXPECT_EQ (combo.getSelectedItemIndex(), juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()))) << id;
        const auto last = record.choices.size() - 1;
        setPlain (parameter, (float) last);
        EXPECT_EQ (combo.getSelectedItemIndex(), last) << id;
    }
    // Without this the loop would pass having checked nothing if no record were of the Choice
    // type.
    EXPECT_GE (choiceParameters, 3);
    // An unknown ID: an empty box bound to nothing, not a throw out of the editor.
    EXPECT_EQ (VendralComboBox (manager, "noSuchParameter").getNumItems(), 0);
}

TEST (Widgets, EveryBoundButtonFollowsItsParameterBothWays)
{
    Plugin plugin;
    auto& state = *plugin.processor->parameterManager.apvts;
    VendralToggleButton toggle (state, ParameterIDs::power);
    VendralResetButton reset (state, ParameterIDs::delayReset);
    VendralIconButton icon (state, ParameterIDs::delayActive);
    VendralLinkButton link (state, ParameterIDs::parallelActive);
    const std::pair<juce::ToggleButton*, const char*> buttons[] = { { &toggle, ParameterIDs::power },
                                                                    { &reset, ParameterIDs::delayReset },
                                                                    { &icon, ParameterIDs::delayActive },
                                                                    { &link, ParameterIDs::parallelActive } };
    EXPECT_EQ (icon.icon, nullptr);
    for (const auto& [button, id] : buttons)
    {
        EXPECT_TRUE (button->getButtonText().isEmpty()) << id;
        auto& parameter = plugin.parameter (id);
        // Both directions are covered whatever the parameter's default, and the last step leaves
        // it on, which is why the click below must bring it to 0.
        for (const bool on : { true, false, true })
        {
            parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
            EXPECT_EQ (button->getToggleState(), on) << id;
        }
        button->triggerClick();
        // triggerClick only posts a message; the click takes effect once the message loop has run.
        pump (5);
        EXPECT_EQ (parameter.getValue(), 0.0f) << id << ": a click toggles the parameter";
    }
    // Built without a state or an ID, so only its own toggle state can show the click.
    VendralFilterButton filter;
    filter.triggerClick();
    pump (5);
    EXPECT_TRUE (filter.getToggleState());
}

TEST (Widgets, SectionLabelIsInterBold28)
{
    VendralSectionLabel title;
    EXPECT_TRUE (title.getText().isEmpty());
    EXPECT_EQ (title.getFont().getTypefaceName(), Stylesheet::InterBold().getTypefaceName());
    // Several weights can share a family name, so the style is checked as well.
    EXPECT_EQ (title.getFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 28.0f);
}

// Smallest rectangle around all pixels with any alpha, faint edges included. An image with nothing
// painted gives the default empty rectangle, which the logo test compares against.
juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    juce::Rectangle<int> r;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
    return r;
}

TEST (Widgets, LogoDrawsWhiteOnlyUnderTheOwnLookAndFeel)
{
    // A black square fills its whole design box, so what it covers shows where the logo went.
    const char* squareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="black"/></svg>)";
    // Outlives the logos made in the loop, as JUCE requires of a look and feel in use.
    VendralLookAndFeel lookAndFeel;
    struct Case
    {
        int mode, w, h;
        juce::Rectangle<int> expected;
    };
    // Mode 0: a square of the smaller side, centred; mode 1: the left half (then the word).
    const Case cases[] = { { 0, 40, 100, { 0, 30, 40, 40 } }, { 0, 100, 40, { 30, 0, 40, 40 } }, { 1, 200, 40, { 30, 0, 40, 40 } } };
    // 40 x 100 in mode 0 gives a side of 40 and a top of (100 - 40) / 2 = 30. 200 x 40 in mode 1
    // centres the same square in the left 100 pixels, so x is 30 again.
    for (const auto& c : cases)
    {
        VendralLogoComponent logo (c.mode);
        EXPECT_EQ (logo.text, "Tovrin");
        logo.setSize (c.w, c.h);
        logo.setLookAndFeel (&lookAndFeel);
        // The whole component is examined, so in mode 1 the word must be absent too.
        EXPECT_EQ (paintedBounds (snapshot (logo)), juce::Rectangle<int>()) << "no drawable, nothing drawn";

        logo.drawable = juce::Drawable::createFromImageData (squareSvg, strlen (squareSvg));
        ASSERT_NE (logo.drawable, nullptr);
        const auto image = snapshot (logo);
        // The word would widen the painted bounds, so mode 1 measures the left half only. The clip
        // starts at the origin, which keeps the coordinates unchanged.
        const auto logoPart = c.mode == 0 ? image : image.getClippedImage ({ 0, 0, c.w / 2, c.h });
        EXPECT_EQ (paintedBounds (logoPart), c.expected) << "mode " << c.mode << " " << c.w << " x " << c.h;
        EXPECT_TRUE (near (pixel (image, c.expected.getCentreX(), c.expected.getCentreY()), juce::Colours::white)) << "black is drawn white";
        if (c.mode == 1)
        {
            // For a width of 200 this is x from 107 to 199, clear of the logo's half.
            EXPECT_GT (paintedPixels (image, { c.w / 2 + 7, 0, c.w / 2 - 7, c.h }), 50) << "the product word";
        }

        // The drawable is still set here, so an empty picture can only come from the change of
        // look and feel. This also detaches the logo before it is destroyed.
        logo.setLookAndFeel (nullptr);
        EXPECT_EQ (paintedBounds (snapshot (logo)), juce::Rectangle<int>()) << "under another look and feel";
    }
}
} // namespace
