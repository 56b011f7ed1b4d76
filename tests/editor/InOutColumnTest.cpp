// The IN and OUT columns in the real content: how each is built and laid out, its background, and
// its fader bound to its gain parameter both ways, dragged by hand.
#include "editor/EditorTestSupport.h"
#include "editor/HalvexTovrinEditorComponent.h"
#include "processor/PluginProcessor.h"

namespace
{
using namespace editortest;
using Rect = juce::Rectangle<int>;

// A left-button drag from `from` to `to` (component coordinates), as the framework delivers it.
juce::MouseEvent dragTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    // A synthetic event still needs an input source, so the desktop's main mouse stands in. It is
    // only carried in the event and does not have to be at the given position.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The event position is `to` and the press position is `from`, so a handler that measures the
    // distance from the press sees the whole drag in a single event. The last two arguments say
    // one click and that the mouse has moved since the press.
    return juce::MouseEvent (source, to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, true);
}

// The content takes a reference to the processor, so `plugin` has to stay declared first: members
// are built in this order and destroyed in reverse. The 1250 by 810 size is what the expected
// bounds and the pixel positions in these tests rest on.
struct Content
{
    Content() : content (*plugin.processor) { content.setBounds (0, 0, 1250, 810); }

    Plugin plugin;
    HalvexTovrinEditorComponent content;
};

TEST (InOutColumns, BuiltAndLaidOutForTheirMeterAndParameter)
{
    Content c;
    struct Case
    {
        const char* name;
        HalvexTovrinInOutComponent* column;
        const char* parameterID;
        int meterIndex;
        const char* caption;
        Rect meter, fader;
        int sensitivity;
    };
    // In both rows the sensitivity equals the fader's height less its width: 674 - 51 = 623 and
    // 674 - 49 = 625. A change to a column's width therefore changes the last number as well as
    // the rectangles.
    const Case cases[] = {
        { "IN", &c.content.inputColumn, ParameterIDs::masterInputGain, 0, "IN", { 0, 0, 51, 660 }, { 0, 1, 51, 674 }, 623 },
        { "OUT", &c.content.outputColumn, ParameterIDs::masterOutputGain, 1, "OUT", { 0, 0, 49, 660 }, { 0, 1, 49, 674 }, 625 },
    };
    for (const auto& k : cases)
    {
        auto& col = *k.column;
        EXPECT_EQ (col.meter.getBounds(), k.meter) << k.name;
        EXPECT_EQ (col.fader.getBounds(), k.fader) << k.name;
        EXPECT_EQ (col.fader.getMouseDragSensitivity(), k.sensitivity) << k.name;
        EXPECT_FALSE (col.fader.getSliderSnapsToMousePosition()) << k.name;
        EXPECT_EQ (col.fader.label, k.caption) << k.name;
        EXPECT_EQ (col.fader.parameterID, k.parameterID) << k.name;
        EXPECT_EQ (col.meter.meterIndex, k.meterIndex) << k.name;
        // The cast gives the address of the DataSource part of the effect, which need not be the
        // address of the effect itself, so both pointers are compared as the same type.
        EXPECT_EQ (col.meter.source, static_cast<VendralPeakMeter::DataSource*> (&c.plugin.processor->effect)) << k.name;
        EXPECT_TRUE (col.isOpaque()) << k.name;
        EXPECT_TRUE (col.meter.isTimerRunning()) << k.name;
        EXPECT_EQ (col.meter.getTimerInterval(), 33) << k.name;
        // The fader lies over the meter.
        ASSERT_EQ (col.getNumChildComponents(), 2) << k.name;
        // JUCE paints children from index 0 upwards and offers the mouse to the last one first.
        // The two rectangles overlap, so this order both shows the fader and lets it receive the
        // drag.
        EXPECT_EQ (col.getChildComponent (0), &col.meter) << k.name;
        EXPECT_EQ (col.getChildComponent (1), &col.fader) << k.name;

        // Colours are written as ARGB, alpha first: the outline 0x26000000 is black at 38/255,
        // about 15 percent, while the other three are opaque.
        const std::pair<int, juce::uint32> meterColours[] = { { VendralPeakMeter::levelColourId, 0xffc9b92d },
                                                              { VendralPeakMeter::outlineColourId, 0x26000000 },
                                                              { VendralPeakMeter::backgroundColourId, 0xff454855 },
                                                              { VendralPeakMeter::clipColourId, 0xffa71b1b } };
        for (const auto& [id, argb] : meterColours)
            EXPECT_EQ (col.meter.findColour (id), juce::Colour (argb)) << k.name << " meter colour " << id;
        EXPECT_EQ (col.fader.findColour (juce::Slider::backgroundColourId), juce::Colour (0xff222429)) << k.name;
        EXPECT_EQ (col.fader.findColour (juce::Slider::thumbColourId), juce::Colour (0xffc9b92d)) << k.name;
    }
}

TEST (InOutColumns, OpaqueBackgroundWhereNothingElseDraws)
{
    Content c;
    EXPECT_EQ (HalvexTovrinInOutComponent::background, juce::Colour::fromString ("ff373942"));
    const auto image = snapshot (c.content);
    // Content (35, 795): below the input column's meter and fader, in its bottom strip.
    EXPECT_EQ (pixel (image, 35, 795), juce::Colour::fromString ("ff373942")) << hex (pixel (image, 35, 795));
    // The matching probe near the right edge of the 1250-pixel content, at the same height.
    EXPECT_EQ (pixel (image, 1194, 795), juce::Colour::fromString ("ff373942")) << hex (pixel (image, 1194, 795));
}

TEST (InOutColumns, FadersFollowTheirParametersBothWays)
{
    Content c;
    for (auto* col : { &c.content.inputColumn, &c.content.outputColumn })
    {
        auto& parameter = c.plugin.parameter (col->parameterID);
        auto& fader = col->fader;
        const auto name = col->parameterID.toStdString();

        // Parameter to fader.
        setPlain (parameter, -12.0f);
        EXPECT_NEAR (fader.getValue(), -12.0, 1.0e-3) << name;

        // A press away from the thumb does not jump the value; a drag moves it relative to where it
        // started: the drag sensitivity's pixels sweep the 96 dB of the range.
        const float x = (float) fader.getWidth() / 2.0f;
        const auto pixels = (float) fader.getMouseDragSensitivity();
        // The press only records where the drag starts. With snapping off, the value has to stay
        // at -12 although y = 40 is not where the thumb is.
        fader.mouseDown (mouseAt (fader, { x, 40.0f }));
        EXPECT_NEAR (fader.getValue(), -12.0, 1.0e-3) << name;
        // An eighth of the sensitivity is 96 / 8 = 12 dB, and upwards raises the value: -12 + 12 =
        // 0. For the input column that is 623 / 8, about 78 pixels, so the drag ends above the
        // fader's top edge, which is fine because only the distance counts.
        fader.mouseDrag (dragTo (fader, { x, 40.0f }, { x, 40.0f - pixels / 8.0f }));
        fader.mouseUp (dragTo (fader, { x, 40.0f }, { x, 40.0f - pixels / 8.0f }));
        EXPECT_NEAR (fader.getValue(), 0.0, 0.011) << name;
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), 0.0f, 0.011f) << name;

        fader.mouseDown (mouseAt (fader, { x, 300.0f }));
        // From 0 dB a drag down over the full sensitivity asks for -96 dB, which is limited to the
        // minimum of -48. That is why the value is compared exactly here and with a tolerance
        // above.
        fader.mouseDrag (dragTo (fader, { x, 300.0f }, { x, 300.0f + pixels }));
        fader.mouseUp (dragTo (fader, { x, 300.0f }, { x, 300.0f + pixels }));
        EXPECT_EQ (fader.getValue(), -48.0) << name << ": a drag over the whole sensitivity reaches the end";
        EXPECT_EQ (parameter.getValue(), 0.0f) << name;
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
    }
}

TEST (InOutColumns, DegenerateSizesGiveNoNegativeSizeAndAFaderThatStillDrags)
{
    // The column is built without the surrounding content, so that it can be given sizes the
    // normal layout would not produce.
    Plugin plugin;
    HalvexTovrinInOutComponent column (*plugin.processor, ParameterIDs::masterInputGain, 0);
    for (const auto& [w, h] : { std::pair { 51, 686 }, { 0, 0 }, { 51, 0 }, { 0, 686 }, { 100, 10 }, { 5, 3 }, { 600, 40 } })
    {
        column.setSize (w, h);
        // The casts give both entries one pointer type, which the braced list needs in order to be
        // deduced.
        for (auto* child : { static_cast<juce::Component*> (&column.meter), static_cast<juce::Component*> (&column.fader) })
        {
            EXPECT_GE (child->getWidth(), 0) << w << " x " << h;
            EXPECT_GE (child->getHeight(), 0) << w << " x " << h;
        }
        // At 600 x 40 height less width is negative, and at 0 x 0 it is zero. The slider divides
        // the drag distance by the sensitivity, so it has to stay at 1 or more.
        EXPECT_GE (column.fader.getMouseDragSensitivity(), 1) << w << " x " << h;
        // An empty component has no pixels to draw into, so only sizes with an area are painted;
        // for those the check is that painting at odd proportions runs through.
        if (w > 0 && h > 0)
            snapshot (column);
    }
}
} // namespace
