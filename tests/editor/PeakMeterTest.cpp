// The peak meter with a stub data source: where its cells and bars fall, which pixels a level
// lights, the calls it makes on the source (and when it makes none), disabled drawing, and what its
// timer asks to repaint.
#include "editor/EditorTestSupport.h"
#include "support/RepaintRecorder.h"
#include "widgets/VendralPeakMeter.h"

#include <cmath>

namespace
{
using namespace editortest;

const juce::Colour level (0xffc9b92d), outline (0x26000000), inner (0xff454855), clip (0xffa71b1b);

// Records every call, in order, and answers from its fields.
struct StubSource final : VendralPeakMeter::DataSource
{
    float getNormalizedMeterValue (int meter, int channel) override
    {
        calls.push_back ("level " + std::to_string (meter) + " " + std::to_string (channel));
        return levels[channel];
    }
    bool getChannelIsClipped (int meter, int channel) override
    {
        calls.push_back ("clip " + std::to_string (meter) + " " + std::to_string (channel));
        return clips[channel];
    }
    float getMaxValue (int meter, int channel) override
    {
        calls.push_back ("max " + std::to_string (meter) + " " + std::to_string (channel));
        return 0.0f;
    }

    float levels[2] = { 0.0f, 0.0f };
    bool clips[2] = { false, false };
    std::vector<std::string> calls;
};

// A meter coloured as the IN and OUT columns colour theirs, at the input column's meter size,
// inside a parent that can disable it.
struct Rig
{
    Rig (int width = 51, int height = 660)
    {
        meter.setColour (VendralPeakMeter::levelColourId, level);
        meter.setColour (VendralPeakMeter::outlineColourId, outline);
        meter.setColour (VendralPeakMeter::backgroundColourId, inner);
        meter.setColour (VendralPeakMeter::clipColourId, clip);
        meter.stopTimer(); // the tests tick it themselves
        parent.setBounds (0, 0, width, height);
        parent.addAndMakeVisible (meter);
        meter.setBounds (0, 0, width, height);
    }

    juce::Image paint()
    {
        source.calls.clear();
        return snapshot (meter);
    }

    StubSource source;
    VendralPeakMeter meter { &source, 1 };
    juce::Component parent;
};

void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const std::string& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f) << what;
}

const std::vector<std::string> fourReads = { "level 1 0", "level 1 1", "clip 1 0", "clip 1 1" };

TEST (PeakMeter, CellsAtTheInputColumnsSize)
{
    // 51 x 660: clip strip c = 16.5, outer inset e = 2.475, inner inset f = 4.125; the cell columns
    // start at x = 4.5 (left) and 30 (right).
    const auto g = VendralPeakMeter::geometry (51.0f, 660.0f);
    EXPECT_FLOAT_EQ (g.strip, 16.5f);
    using R = juce::Rectangle<float>;
    const std::pair<R, R> cells[] = {
        { g.outerLight[0], R (6.975f, 2.475f, 11.55f, 11.55f) },  { g.outerBar[0], R (6.975f, 18.975f, 11.55f, 638.55f) },
        { g.innerLight[0], R (8.625f, 4.125f, 8.25f, 8.25f) },    { g.innerBar[0], R (8.625f, 20.625f, 8.25f, 635.25f) },
        { g.outerLight[1], R (32.475f, 2.475f, 11.55f, 11.55f) }, { g.outerBar[1], R (32.475f, 18.975f, 11.55f, 638.55f) },
        { g.innerLight[1], R (34.125f, 4.125f, 8.25f, 8.25f) },   { g.innerBar[1], R (34.125f, 20.625f, 8.25f, 635.25f) },
    };
    for (size_t i = 0; i < std::size (cells); ++i)
        expectRect (cells[i].first, cells[i].second, "cell " + std::to_string (i));
}

TEST (PeakMeter, TheBarRisesFromTheBottomInProportionToTheLevel)
{
    Rig rig;
    const auto cell = VendralPeakMeter::geometry (51.0f, 660.0f).innerBar[0];
    struct Case
    {
        float level;
        float top; // from the geometry: 20.625 + (1 - level) x 635.25
    };
    for (const auto& c : { Case { 0.0f, 655.875f }, Case { 0.5f, 338.25f }, Case { 1.0f, 20.625f } })
    {
        rig.source.levels[0] = rig.source.levels[1] = c.level;
        const auto image = rig.paint();
        const auto area = VendralPeakMeter::levelArea (cell, c.level);
        EXPECT_NEAR (area.getY(), c.top, 1.0e-3f) << c.level;
        EXPECT_NEAR (area.getBottom(), 655.875f, 1.0e-3f) << c.level;

        const int litRow = (int) std::ceil (c.top), edgeRow = (int) std::floor (c.top);
        for (int x : { 12, 38 }) // inside the left and right inner bars
        {
            if (c.level > 0.0f)
            {
                EXPECT_TRUE (near (pixel (image, x, litRow), level)) << c.level << " x " << x << ": " << hex (pixel (image, x, litRow));
                EXPECT_TRUE (near (pixel (image, x, 654), level)) << c.level << " x " << x;
                // The row the top falls into is blended, the one above it (inside the cell) empty.
                EXPECT_FALSE (near (pixel (image, x, edgeRow), level)) << c.level;
                EXPECT_FALSE (near (pixel (image, x, edgeRow), inner)) << c.level;
            }
            else
            {
                EXPECT_TRUE (near (pixel (image, x, 654), inner)) << "nothing lit at 0: " << hex (pixel (image, x, 654));
            }
            if (edgeRow - 1 >= 21)
            {
                EXPECT_TRUE (near (pixel (image, x, edgeRow - 1), inner)) << c.level << " x " << x;
            }
        }
    }

    // Beyond the range: a level above 1 fills the cell, below 0 or NaN leaves it empty.
    const struct
    {
        float level, height;
    } clamped[] = { { 2.0f, 635.25f }, { 1.0f, 635.25f }, { -0.5f, 0.0f }, { std::nanf (""), 0.0f }, { -INFINITY, 0.0f }, { INFINITY, 635.25f } };
    for (const auto& c : clamped)
    {
        const auto area = VendralPeakMeter::levelArea (cell, c.level);
        EXPECT_NEAR (area.getHeight(), c.height, 1.0e-3f) << c.level;
        EXPECT_GE (area.getY(), cell.getY()) << c.level;
    }
}

TEST (PeakMeter, EachClipLightIsItsOwn)
{
    Rig rig;
    struct Case
    {
        bool left, right;
    };
    for (const auto& c : { Case { false, false }, Case { false, true }, Case { true, false }, Case { true, true } })
    {
        rig.source.clips[0] = c.left;
        rig.source.clips[1] = c.right;
        const auto image = rig.paint();
        // The centres of the inner lights, and a point of each outer cell's rim.
        EXPECT_TRUE (near (pixel (image, 12, 8), c.left ? clip : inner)) << c.left << c.right << " " << hex (pixel (image, 12, 8));
        EXPECT_TRUE (near (pixel (image, 38, 8), c.right ? clip : inner)) << c.left << c.right << " " << hex (pixel (image, 38, 8));
        EXPECT_TRUE (near (pixel (image, 7, 8), outline, 3)) << hex (pixel (image, 7, 8));
    }
}

TEST (PeakMeter, ReadsFourValuesPerPaintInOrderAndNoneWhileDisabled)
{
    Rig rig;
    rig.source.levels[0] = 0.25f;
    rig.source.levels[1] = 0.75f;
    rig.source.clips[1] = true;

    for (int paint = 0; paint < 3; ++paint)
    {
        rig.paint();
        EXPECT_EQ (rig.source.calls, fourReads) << "paint " << paint;
    }
    EXPECT_EQ (rig.meter.levels[0], 0.25f);
    EXPECT_EQ (rig.meter.levels[1], 0.75f);
    EXPECT_TRUE (rig.meter.clipped[1]);

    // Disabled through its parent: the source changes, the meter reads nothing and draws the last
    // values with translucent bars; the lit clip light keeps its full colour.
    rig.parent.setEnabled (false);
    rig.source.levels[0] = rig.source.levels[1] = 0.0f;
    rig.source.clips[1] = false;
    const auto image = rig.paint();
    rig.meter.timerCallback();
    EXPECT_TRUE (rig.source.calls.empty()) << rig.source.calls.size() << " calls";
    EXPECT_EQ (rig.meter.levels[0], 0.25f);
    EXPECT_TRUE (rig.meter.clipped[1]);
    const auto dimmed = inner.overlaidWith (level.withAlpha ((juce::uint8) 0x4c));
    EXPECT_TRUE (near (pixel (image, 12, 600), dimmed)) << hex (pixel (image, 12, 600)) << " vs " << hex (dimmed);
    EXPECT_TRUE (near (pixel (image, 38, 300), dimmed)) << hex (pixel (image, 38, 300));
    EXPECT_TRUE (near (pixel (image, 12, 300), inner)) << "above the left bar";
    EXPECT_TRUE (near (pixel (image, 38, 8), clip));

    rig.parent.setEnabled (true);
    rig.paint();
    EXPECT_EQ (rig.source.calls, fourReads);
    EXPECT_EQ (rig.meter.levels[0], 0.0f);
}

TEST (PeakMeter, TheTimerRepaintsOnlyAChannelThatChanged)
{
    Rig rig;
    auto& window = RepaintRecorder::attachTo (rig.parent);
    juce::Image frame (juce::Image::ARGB, 51, 660, true);
    const auto geo = VendralPeakMeter::geometry (51.0f, 660.0f);
    const auto left = VendralPeakMeter::valueArea (geo, 0), right = VendralPeakMeter::valueArea (geo, 1);
    EXPECT_EQ (left, juce::Rectangle<int> (8, 4, 9, 652));
    EXPECT_EQ (right, juce::Rectangle<int> (34, 4, 9, 652));

    auto tick = [&] {
        window.clear();
        rig.source.calls.clear();
        rig.meter.timerCallback();
        const auto asked = window.areas;
        window.paintInto (frame);
        return asked;
    };
    auto only = [] (juce::Rectangle<int> r) { return juce::RectangleList<int> (r); };
    auto both = [&] {
        juce::RectangleList<int> l (left);
        l.add (right);
        return l;
    };

    // Nothing shown yet: both channels. Then nothing changes: no repaint, but the source is asked.
    EXPECT_TRUE (areaIs (tick(), both()));
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_EQ (rig.source.calls, fourReads) << "the timer asks in the same order";
    EXPECT_TRUE (tick().isEmpty());

    rig.source.levels[1] = 0.5f;
    EXPECT_TRUE (areaIs (tick(), only (right)));
    EXPECT_TRUE (tick().isEmpty());
    rig.source.clips[0] = true;
    EXPECT_TRUE (areaIs (tick(), only (left)));
    rig.source.levels[0] = rig.source.levels[1] = 0.9f;
    EXPECT_TRUE (areaIs (tick(), both()));

    // Disabled: one repaint of both (the bars dim), then nothing, and no call to the source.
    rig.parent.setEnabled (false);
    EXPECT_TRUE (areaIs (tick(), both()));
    EXPECT_TRUE (rig.source.calls.empty());
    rig.source.levels[0] = 0.1f;
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_TRUE (rig.source.calls.empty());
    rig.parent.setEnabled (true);
    EXPECT_TRUE (areaIs (tick(), both()));
    EXPECT_TRUE (tick().isEmpty());

    // A paint that covers only part of a channel leaves its picture unknown: the timer redraws it.
    {
        juce::Graphics g (frame);
        g.reduceClipRegion (0, 0, 51, 100);
        rig.meter.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (areaIs (tick(), both()));
    EXPECT_TRUE (tick().isEmpty());
}

TEST (PeakMeter, DegenerateSizesDrawNothingNegative)
{
    // A 40 pixel meter has a 1 pixel clip strip and inner cells half a pixel wide.
    const auto small = VendralPeakMeter::geometry (51.0f, 40.0f);
    EXPECT_FLOAT_EQ (small.strip, 1.0f);
    EXPECT_FLOAT_EQ (small.innerBar[0].getWidth(), 0.5f);
    EXPECT_FLOAT_EQ (small.innerLight[1].getWidth(), 0.5f);

    for (const auto& [w, h] : { std::pair { 51, 0 }, { 0, 660 }, { 0, 0 }, { 1, 1 }, { 3, 40 }, { 51, 2 } })
    {
        const auto g = VendralPeakMeter::geometry ((float) w, (float) h);
        for (int ch = 0; ch < 2; ++ch)
            for (const auto& r : { g.outerLight[ch], g.outerBar[ch], g.innerLight[ch], g.innerBar[ch],
                                   VendralPeakMeter::levelArea (g.innerBar[ch], 1.0f), VendralPeakMeter::levelArea (g.innerBar[ch], 0.3f) })
            {
                EXPECT_GE (r.getWidth(), 0.0f) << w << " x " << h;
                EXPECT_GE (r.getHeight(), 0.0f) << w << " x " << h;
                EXPECT_TRUE (std::isfinite (r.getX()) && std::isfinite (r.getY())) << w << " x " << h;
            }

        Rig rig (w, h);
        rig.source.levels[0] = 1.0f;
        rig.source.clips[1] = true;
        juce::Image image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
        juce::Graphics gc (image);
        rig.meter.paint (gc);
        rig.meter.timerCallback();
    }
}
} // namespace
