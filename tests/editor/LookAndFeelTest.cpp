// The look and feel's drawings, checked by pixel probes on headless snapshots of real controls.
#include "editor/EditorTestSupport.h"
#include "widgets/VendralButtons.h"
#include "widgets/VendralLookAndFeel.h"
#include "widgets/VendralWidgets.h"

#include <cmath>

namespace
{
using namespace editortest;

constexpr float pi = juce::MathConstants<float>::pi;

// A parent with the look and feel, so that a control inherits it as in the editor.
struct Host : juce::Component
{
    explicit Host (juce::Component& child, int w, int h)
    {
        // Set before the child is added, so the child already finds this look and feel through its
        // parent when it joins. Width and height are the child's too, so pixel positions in a
        // snapshot of the host are also positions in the child.
        setLookAndFeel (&lookAndFeel);
        setSize (w, h);
        addAndMakeVisible (child);
        child.setBounds (0, 0, w, h);
    }
    ~Host() override
    {
        // The child belongs to the test and is declared before its host, so it outlives the host
        // and has to be detached here. The look and feel is a member and is destroyed before the
        // Component base, so the base must let go of it first.
        removeAllChildren();
        setLookAndFeel (nullptr);
    }
    VendralLookAndFeel lookAndFeel;
};

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Comparing the bounds first keeps the loops below within both images. The pixel comparison is
    // exact, with no tolerance for rounding.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (LookAndFeel, PlainToggleButtonIsDrawnExactlyAsTheBaseDrawsIt)
{
    for (const bool on : { false, true })
    {
        // The button is used without a Host, because the test has to swap the look and feel on one
        // and the same control; everything else about it stays equal between the two pictures.
        juce::ToggleButton plain ("Plain");
        plain.setToggleState (on, juce::dontSendNotification);
        plain.setSize (120, 30);
        juce::LookAndFeel_V4 base;
        plain.setLookAndFeel (&base);
        const auto expected = snapshot (plain);
        VendralLookAndFeel own;
        plain.setLookAndFeel (&own);
        const auto actual = snapshot (plain);
        // `own` and `base` are declared after the button and so are destroyed before it; the
        // button must not keep pointing at either.
        plain.setLookAndFeel (nullptr);
        // Two blank pictures would also compare equal, so the expected one must first be shown to
        // contain a drawing.
        EXPECT_GT (paintedPixels (expected, expected.getBounds()), 20);
        EXPECT_TRUE (sameImages (expected, actual)) << (on ? "on" : "off");
    }
}

TEST (LookAndFeel, PowerGlyphColoursAndPressedOffset)
{
    Plugin plugin;
    // The button is bound to the power parameter, so the test switches it through the parameter
    // and not by clicking.
    VendralToggleButton power (*plugin.processor->parameterManager.apvts, ParameterIDs::power);
    const juce::Colour body (0xff3a3d47), tick (0xffc9b92d);
    power.setColour (juce::ToggleButton::textColourId, body);
    power.setColour (juce::ToggleButton::tickColourId, tick);
    Host host (power, 72, 51);

    // 72 x 51: s = 41, centre (36, 25.5), arc radius 11.3 from 1.75 pi round the bottom to 0.25 pi.
    const juce::Point<int> arcBottom (36, 37), barTop (36, 15), gapTop (36, 14), outerRing (36, 8);
    // The arc is one pixel wide, so it only tints its pixels: the tick colour is yellow on a grey-blue body.
    auto tinted = [] (const juce::Image& im, juce::Rectangle<int> area) {
        // Red less blue is 201 - 45 = 156 for the tick colour and 58 - 71 = -13 for the body. The
        // limit of 20 is passed once about a fifth of the pixel is tick colour, and plain body or
        // black does not reach it.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if ((int) im.getPixelAt (x, y).getRed() - (int) im.getPixelAt (x, y).getBlue() > 20)
                    return true;
        return false;
    };
    auto image = snapshot (host);
    // The arc's lowest point is at 25.5 + 11.3 = 36.8, in pixel row 36. The 3 x 3 block covers
    // rows 36 to 38, so an antialiased line is found without aiming at one exact pixel.
    EXPECT_TRUE (tinted (image, { arcBottom.x - 1, arcBottom.y - 1, 3, 3 }));
    EXPECT_TRUE (near (pixel (image, outerRing.x, outerRing.y), body, 6)) << hex (pixel (image, outerRing.x, outerRing.y));
    // Pixel (33, 14) is about 11.3 from the centre, so it lies on the arc's circle, but only some
    // 0.2 radians left of the top, inside the gap that reaches 0.25 pi to each side.
    EXPECT_TRUE (near (pixel (image, gapTop.x - 3, gapTop.y), body, 6)) << "the gap at the top";

    plugin.parameter (ParameterIDs::power).setValueNotifyingHost (0.0f);
    image = snapshot (host);
    EXPECT_FALSE (tinted (image, { arcBottom.x - 1, arcBottom.y - 1, 3, 3 })) << "off: black symbol";
    // Having no yellow tint is not enough, since a missing symbol would pass too; the pixel must
    // also be darker than the body.
    EXPECT_LT (pixel (image, arcBottom.x, arcBottom.y).getBrightness(), body.getBrightness() - 0.05f);

    // Held down: the disc, bar and arc move 2 pixels down; the inner disc does not.
    plugin.parameter (ParameterIDs::power).setValueNotifyingHost (1.0f);
    // Setting the state directly shows the pressed look without a click, so the parameter stays on
    // and the arc keeps the yellow that the next probes look for.
    power.setState (juce::Button::buttonDown);
    image = snapshot (host);
    // Two pixels lower, the arc's bottom is at 38.8, and this block covers rows 38 to 40.
    EXPECT_TRUE (tinted (image, { arcBottom.x - 1, arcBottom.y + 1, 3, 3 }));
    // Only rows 35 and 36 are looked at: row 36 held the arc before the press, and the rows
    // further down may now be touched by the moved one.
    EXPECT_FALSE (tinted (image, { arcBottom.x - 1, arcBottom.y - 2, 3, 2 })) << "nothing left where the arc was";
    const auto discBottomUp = 25.5f + 20.5f;
    // The unpressed disc ends at 25.5 + 20.5 = 46. Row 47 is beyond that but within the pressed
    // disc, which ends at 48.
    EXPECT_TRUE (near (pixel (image, 36, (int) discBottomUp + 1), body, 20)) << "the disc reaches 2 pixels lower";
    power.setState (juce::Button::buttonNormal);
    juce::ignoreUnused (barTop);
}

TEST (LookAndFeel, RoundButtonDotFollowsStateAndEnable)
{
    Plugin plugin;
    VendralResetButton reset (*plugin.processor->parameterManager.apvts, ParameterIDs::delayReset);
    const juce::Colour accent (0xffc9782d);
    reset.setColour (juce::ToggleButton::tickColourId, accent);
    Host host (reset, 40, 40);
    auto& parameter = plugin.parameter (ParameterIDs::delayReset);

    // Square (5, 5, 30, 30), dot inset 7.8: the centre is the dot.
    struct Case
    {
        bool on, enabled;
        juce::Colour dot;
    };
    // The dot shows the accent only when the button is both on and enabled; either condition
    // failing alone has to turn it black.
    const Case cases[] = { { true, true, accent }, { false, true, juce::Colours::black }, { true, false, juce::Colours::black } };
    for (const auto& c : cases)
    {
        parameter.setValueNotifyingHost (c.on ? 1.0f : 0.0f);
        // Disabling the parent is enough, because a JUCE component counts as enabled only if its
        // parents are too. The button's own flag is not changed.
        host.setEnabled (c.enabled);
        // The dot spans 5 + 7.8 = 12.8 to 27.2 both ways, so the probe at (20, 20) is far from its
        // edge and a small tolerance will do.
        const auto image = snapshot (host);
        EXPECT_TRUE (near (pixel (image, 20, 20), c.dot, 3)) << c.on << c.enabled << " " << hex (pixel (image, 20, 20));
    }
    host.setEnabled (true);

    // This button takes no parameter, so its state is set directly, and without a notification
    // because only the drawing matters.
    VendralFilterButton slope;
    slope.setColour (juce::ToggleButton::tickColourId, accent);
    slope.setToggleState (true, juce::dontSendNotification);
    Host slopeHost (slope, 40, 40);
    EXPECT_TRUE (near (pixel (snapshot (slopeHost), 20, 20), accent, 3)) << "the slope buttons are drawn alike";
}

TEST (LookAndFeel, IconButtonDrawsNothingWithoutIconAndRecoloursIt)
{
    Plugin plugin;
    VendralIconButton active (*plugin.processor->parameterManager.apvts, ParameterIDs::delayActive);
    const juce::Colour accent (0xffc9782d);
    active.setColour (juce::ToggleButton::tickColourId, accent);
    Host host (active, 30, 30);
    // A button without an icon must paint without failing and leave the whole area transparent.
    EXPECT_EQ (paintedPixels (snapshot (host), { 0, 0, 30, 30 }), 0);

    // The source square is black, so finding the accent in its middle proves that the icon was
    // recoloured and not just drawn.
    const char* squareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="black"/></svg>)";
    active.icon = juce::Drawable::createFromImageData (squareSvg, strlen (squareSvg));
    plugin.parameter (ParameterIDs::delayActive).setValueNotifyingHost (1.0f);
    auto image = snapshot (host);
    EXPECT_TRUE (near (pixel (image, 15, 15), accent)) << hex (pixel (image, 15, 15));
    // The host paints nothing itself, so pixels outside the icon keep an alpha of 0.
    EXPECT_EQ (pixel (image, 1, 1).getAlpha(), 0) << "the square is inset by 2";

    plugin.parameter (ParameterIDs::delayActive).setValueNotifyingHost (0.0f);
    image = snapshot (host);
    // 0x4c is 76 of 255, about 30 percent. The icon is alone on a transparent picture, so its own
    // alpha can be read directly.
    EXPECT_EQ (pixel (image, 15, 15).getAlpha(), 0x4c) << "off: translucent black";
}

TEST (LookAndFeel, LinkGlyphOnADarkDisc)
{
    Plugin plugin;
    VendralLinkButton link (*plugin.processor->parameterManager.apvts, ParameterIDs::parallelActive);
    Host host (link, 37, 31);
    const auto image = snapshot (host);
    // Square of side 27 centred at (18.5, 15.5); between the bars lies the disc.
    EXPECT_TRUE (near (pixel (image, 18, 12), juce::Colour (0xff373942), 4)) << hex (pixel (image, 18, 12));
    // This looks at the shape alone, apart from any button: it spans 1 to 29 both ways and so is
    // centred on 15.
    const auto bounds = VendralLookAndFeel::linkGlyph().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (1.0f, 1.0f, 28.0f, 28.0f));
}

// Where a knob of size x size draws its value arc at angle a.
juce::Point<int> onValueArc (int size, float angle)
{
    // This repeats the knob's drawing proportions and has to change along with them. For a size of
    // 120, w = 110 and L = 11, which gives a radius of 37.4 - 3.3 = 34.1 around the centre at 60.
    const float w = (float) size - 10.0f, L = 0.2f * (w / 2.0f);
    const float radius = (w - 3.2f * L) / 2.0f - 0.6f * L / 2.0f;
    const float c = (float) size / 2.0f;
    // Angles run clockwise from the top, hence sine for x and minus cosine for y. Pixel n has its
    // centre at n + 0.5, so half a pixel is taken off before rounding. At 2 pi and size 120, y is
    // 60 - 34.1 - 0.5 = 25.4, so row 25.
    return { juce::roundToInt (c + radius * std::sin (angle) - 0.5f), juce::roundToInt (c - radius * std::cos (angle) - 0.5f) };
}

TEST (LookAndFeel, KnobValueArcFromStartOrFromTheTop)
{
    Plugin plugin;
    auto& manager = plugin.processor->parameterManager;
    VendralRotarySlider knob ("Gain", manager, ParameterIDs::delayGain);
    const juce::Colour fill (0xff00ff00);
    knob.setColour (juce::Slider::rotarySliderFillColourId, fill);
    // A translucent red background cannot be mistaken for the opaque green value arc, so one
    // colour comparison tells whether the arc is there.
    knob.setColour (juce::Slider::backgroundColourId, juce::Colour (0x80ff0000));
    Host host (knob, 120, 120);
    auto& parameter = plugin.parameter (ParameterIDs::delayGain);

    // The travel is 1.5 pi long, from the lower left round to the lower right, and its middle is 2
    // pi, straight up. That is the point from which a knob with `fromCentre` draws its arc.
    const float start = 1.25f * pi, end = 2.75f * pi;
    auto isArc = [&] (const juce::Image& image, float angle) {
        const auto p = onValueArc (120, angle);
        return near (pixel (image, p.x, p.y), fill, 60);
    };

    // (fromCentre, proportion) -> angles that must and must not show the arc.
    struct Case
    {
        bool fromCentre;
        float proportion;
        std::vector<float> lit, dark;
    };
    // A proportion p ends at start + 1.5 pi * p. For 0.25 that is 1.625 pi, so with `fromCentre`
    // the arc runs from there up to 2 pi: 2 pi - 0.3 is lit, while start + 0.1 and 2 pi + 0.3 are
    // dark. The small offsets keep the probes away from the arc's ends, where a pixel is only
    // partly covered.
    const Case cases[] = {
        { false, 0.0f, {}, { start + 0.05f, 2.0f * pi, end - 0.05f } },
        { false, 1.0f, { start + 0.1f, 2.0f * pi, end - 0.1f }, {} },
        { false, 0.5f, { start + 0.1f, 2.0f * pi - 0.2f }, { 2.0f * pi + 0.3f } },
        { true, 0.5f, {}, { 2.0f * pi - 0.3f, 2.0f * pi + 0.3f } },
        { true, 0.25f, { 2.0f * pi - 0.3f }, { 2.0f * pi + 0.3f, start + 0.1f } },
        { true, 1.0f, { 2.0f * pi + 0.3f, end - 0.1f }, { 2.0f * pi - 0.3f } },
    };
    for (const auto& c : cases)
    {
        knob.fromCentre = c.fromCentre;
        parameter.setValueNotifyingHost (c.proportion);
        // The picture means nothing if the knob did not follow its parameter, so the test stops
        // here in that case.
        ASSERT_NEAR (knob.valueToProportionOfLength (knob.getValue()), c.proportion, 1.0e-3);
        const auto image = snapshot (host);
        for (auto a : c.lit)
            EXPECT_TRUE (isArc (image, a)) << c.fromCentre << " " << c.proportion << " at " << a;
        for (auto a : c.dark)
            EXPECT_FALSE (isArc (image, a)) << c.fromCentre << " " << c.proportion << " at " << a;
    }

    // Disabled: the arc turns translucent (alpha 0x4c over whatever lies beneath).
    knob.fromCentre = false;
    // At the full value the arc passes the top, so the same pixel at 2 pi can be compared in both
    // pictures.
    parameter.setValueNotifyingHost (1.0f);
    const auto lit = snapshot (host);
    host.setEnabled (false);
    const auto dimmed = snapshot (host);
    host.setEnabled (true);
    const auto p = onValueArc (120, 2.0f * pi);
    // At alpha 0x4c the fill adds only about 30 percent of its green, so the drop has to be clear
    // and not a matter of rounding.
    EXPECT_GT (pixel (lit, p.x, p.y).getGreen(), pixel (dimmed, p.x, p.y).getGreen() + 60);

    // The caption sits in the bottom fifth of the area.
    EXPECT_GT (paintedPixels (lit, { 0, 5 + 110 - 22, 120, 22 }), 10);
}

TEST (LookAndFeel, ThumbRadiusAndFaderDrawing)
{
    Plugin plugin;
    VendralLookAndFeel lookAndFeel;
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // The expected radius is half the size across the travel, rounded down and at most 20: 30
    // gives 15, 60 and 51 are both held at 20, 25 gives 12, and a width of 1 gives 0.
    const std::tuple<juce::Slider*, int, int, int> sizes[] = {
        { &horizontal, 200, 30, 15 }, { &horizontal, 200, 60, 20 }, { &vertical, 51, 674, 20 }, { &vertical, 25, 300, 12 }, { &vertical, 1, 300, 0 }
    };
    for (const auto& [slider, w, h, expected] : sizes)
    {
        slider->setSize (w, h);
        EXPECT_EQ (lookAndFeel.getSliderThumbRadius (*slider), expected) << w << " x " << h;
    }

    VendralVerticalSlider fader (plugin.processor->parameterManager, ParameterIDs::masterInputGain, "IN");
    fader.setColour (juce::Slider::thumbColourId, juce::Colour (0xffc9b92d));
    fader.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff222429));
    Host host (fader, 51, 674);
    // The normalised value 1 is the parameter's maximum, which puts the thumb at the top of its
    // travel.
    plugin.parameter (ParameterIDs::masterInputGain).setValueNotifyingHost (1.0f);
    const auto image = snapshot (host);
    // At the top of its travel the thumb's dot (inset 5.2 in a 20-pixel square) is the thumb colour.
    const auto top = (int) std::round (fader.getPositionOfValue (fader.getMaximum()));
    // x = 25 is the middle column of the 51-pixel fader. The row comes from the slider itself, so
    // the probe follows the thumb if its travel changes.
    EXPECT_TRUE (near (pixel (image, 25, top), juce::Colour (0xffc9b92d), 4)) << hex (pixel (image, 25, top));
}

TEST (LookAndFeel, ComboFaceWithAndWithoutAnImage)
{
    // A 170 x 50 face in a 200 x 40 combo: 190 wide, 55.9 high, taller than the combo, centred.
    const auto wide = VendralLookAndFeel::comboBoxFaceBox (200, 40, 170, 50);
    EXPECT_FLOAT_EQ (wide.getX(), 5.0f);
    EXPECT_FLOAT_EQ (wide.getWidth(), 190.0f);
    EXPECT_NEAR (wide.getHeight(), 190.0f * 50.0f / 170.0f, 1.0e-4);
    // The width decides the scale and the height follows from the image, so the box may be taller
    // than the combo. Centred on y = 20 with a height of 55.9, it starts about 8 pixels above the
    // top edge.
    EXPECT_GT (wide.getHeight(), 40.0f);
    EXPECT_NEAR (wide.getCentreY(), 20.0f, 1.0e-4);
    // No image: no proportions to divide by; the box is the inner area.
    EXPECT_EQ (VendralLookAndFeel::comboBoxFaceBox (200, 40, 0, 0), juce::Rectangle<float> (5.0f, 5.0f, 190.0f, 30.0f));
    // The margins of 5 would leave 4 - 10 = -6, so both sizes are held at zero while the corner
    // stays at (5, 5).
    EXPECT_EQ (VendralLookAndFeel::comboBoxFaceBox (4, 4, 170, 50), juce::Rectangle<float> (5.0f, 5.0f, 0.0f, 0.0f));

    // An image that does not decode: the outline and the text still come, the image does not.
    juce::ComboBox box;
    box.addItem ("1/4", 1);
    box.setSelectedId (1);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    box.setSize (120, 40);
    juce::Image outline (juce::Image::ARGB, 120, 40, true);
    {
        // The inner braces end the Graphics object before the pixels are read. The same pattern is
        // used for the images drawn by hand in the tests below.
        juce::Graphics g (outline);
        VendralLookAndFeel::drawComboBoxFace (g, 120, 40, box, juce::Image());
    }
    EXPECT_GT (paintedPixels (outline, { 0, 0, 120, 40 }), 100);
    // The image starts out transparent, so an alpha of 0 in the middle means nothing was painted
    // there.
    EXPECT_EQ (pixel (outline, 60, 20).getAlpha(), 0) << "no face drawn";
    // Row 5 is the top edge of the inner area, which is where the outline has to run.
    EXPECT_EQ (pixel (outline, 60, 5).getRed(), 255);

    Host host (box, 120, 40);
    const auto image = snapshot (host);
    EXPECT_GT (paintedPixels (image, { 30, 10, 60, 20 }), 10) << "the text";
}

TEST (LookAndFeel, PopupMenuSizesAndBackground)
{
    VendralLookAndFeel lookAndFeel;
    for (const bool separator : { false, true })
    {
        int w = 0, h = 0;
        // Neither the long text, the separator flag nor the standard height of 17 may influence
        // the result; each entry gets the same 100 x 50.
        lookAndFeel.getIdealPopupMenuItemSize ("A rather long menu entry", separator, 17, w, h);
        EXPECT_EQ (w, 100);
        EXPECT_EQ (h, 50);
    }
    // The image is 10 pixels taller than one item, so rows 50 to 59 still show the bare menu
    // background after the item has been drawn.
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, 100, 60);
        // The flags after the area say: not a separator, active, highlighted, not ticked, with a
        // submenu. Highlighted is the one that the probe at (3, 3) depends on.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 50 }, false, true, true, false, true, "Item", {}, nullptr, nullptr);
    }
    EXPECT_TRUE (near (pixel (image, 50, 55), juce::Colour (0xff373942).withMultipliedBrightness (1.1f), 1));
    EXPECT_TRUE (near (pixel (image, 3, 3), lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), 1));
}

TEST (LookAndFeel, PresetBoxAndPanelDrawings)
{
    VendralLookAndFeel lookAndFeel;
    // Box: rounded with a radius of half its height, grey, the name in the middle.
    juce::Image box (juce::Image::ARGB, 605, 27, true);
    {
        juce::Graphics g (box);
        Plugin plugin;
        // The combo refers to the window and both refer to the presets, so they are declared in
        // this order and go out of scope in reverse.
        PresetWindow window (plugin.presets());
        PresetCombo combo (plugin.presets(), window);
        lookAndFeel.drawPresetCombo (g, combo, "Name", { 0, 0, 605, 27 });
    }
    EXPECT_EQ (pixel (box, 0, 0).getAlpha(), 0) << "rounded corner";
    // Row 13 is the middle of the 27-pixel height, and x = 20 is past the rounded end of radius
    // 13.5 but well to the left of the centred name.
    EXPECT_TRUE (near (pixel (box, 20, 13), juce::Colour (0xffd9d9d9))) << hex (pixel (box, 20, 13));
    EXPECT_GT (paintedPixels (box, { 280, 0, 45, 27 }), 0);

    juce::Image image (juce::Image::ARGB, 605, 300, true);
    {
        juce::Graphics g (image);
        Plugin plugin;
        PresetWindow window (plugin.presets());
        // The two lower areas share the edge at x = 234 and fill the panel: 234 + 369 = 605 wide
        // and 12 + 288 = 300 high. The dividing line is looked for on that shared edge.
        lookAndFeel.drawPresetWindow (g, window, { 0, 0, 605, 300 }, { 0, 12, 234, 288 }, { 234, 12, 369, 288 });
    }
    EXPECT_TRUE (near (pixel (image, 100, 100), juce::Colour (0xffd9d9d9)));
    // The grey 0xd9 has a brightness of 217 / 255, about 0.85, so a value below 0.75 can only come
    // from a darker line drawn over it.
    EXPECT_LT (pixel (image, 234, 150).getBrightness(), 0.75f) << "the line after the category list";
    EXPECT_LT (pixel (image, 300, 0).getBrightness(), 0.75f) << "the outline";
}
} // namespace
