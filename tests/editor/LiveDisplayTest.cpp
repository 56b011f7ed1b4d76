// The live displays end to end: the real chain played by an audio thread at the pace of real time,
// two bars at 120 bpm with the internal pulse keying the ducker, drained into the window's graph
// and meters by their own timers, then drawn to pictures at every scale with the power on and off.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "support/LiveAudio.h"
#include "support/RepaintRecorder.h"

#include <cmath>

namespace
{
using namespace editortest;

// Runs the message loop, painting what was asked to be repainted into `frame` as a window would.
void pumpUntil (const std::function<bool()>& done, int ms, RepaintRecorder& window, juce::Image& frame)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        pump (5);
        window.paintInto (frame);
    }
}

struct Dip
{
    int column;
    float depth;
};

// Runs of ducker columns below -1 dB, each with its deepest column.
std::vector<Dip> dipsOf (const std::vector<float>& ducker)
{
    std::vector<Dip> dips;
    for (size_t i = 0; i < ducker.size(); ++i)
    {
        if (ducker[i] >= -1.0f)
            continue;
        Dip d { (int) i, ducker[i] };
        for (; i < ducker.size() && ducker[i] < -1.0f; ++i)
            if (ducker[i] < d.depth)
                d = { (int) i, ducker[i] };
        dips.push_back (d);
    }
    return dips;
}

TEST (LiveDisplays, TwoBarsOfThePulseKeyedChainThroughTheRealTimers)
{
    Plugin plugin;
    plugin.parameter (ParameterIDs::duckerInput).setValueNotifyingHost (1.0f); // the internal pulse keys the ducker
    plugin.processor->setStateProperty ("scale_fac_id", 1.0);

    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    auto& graph = editor.editorComponent.graphSection;
    auto& effect = plugin.processor->effect;
    ASSERT_EQ (graph.dryColumns.size(), 1111u);
    auto& window = RepaintRecorder::attachTo (editor);
    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    window.paintInto (frame);

    constexpr double rate = 48000.0;
    constexpr long long bar = 96000; // frames of a 4/4 bar at 120 bpm
    {
        LiveAudio audio (*plugin.processor, rate, 480);
        audio.start();
        pumpUntil ([&] { return audio.framesDone.load() >= 2 * bar; }, 20000, window, frame);
        audio.stop();
        ASSERT_GE (audio.framesDone.load(), 2 * bar);
        // Let the timer take what the last ticks left.
        pumpUntil ([&] { return effect.barPhaseFifo.getNumReady() == 0; }, 2000, window, frame);
    }
    EXPECT_EQ (effect.barPhaseFifo.getNumReady(), 0);
    EXPECT_EQ (effect.dryLevelFifo.getNumReady(), 0);
    EXPECT_EQ (effect.wetLevelFifo.getNumReady(), 0);
    EXPECT_EQ (effect.duckerGainFifo.getNumReady(), 0);

    // Four dips per bar; the deepest point 10 ms (a two-hundredth of the bar) after each quarter.
    const auto dips = dipsOf (graph.duckerColumns);
    ASSERT_EQ (dips.size(), 4u);
    const float expectedDepth = (float) (-20.0 * (1.0 - 1.0 / 3.0));
    for (size_t k = 0; k < dips.size(); ++k)
    {
        const int expected = juce::roundToInt (1110.0 * ((double) k * 0.25 + 0.005));
        EXPECT_NEAR (dips[k].column, expected, 1) << "dip " << k;
        EXPECT_NEAR (dips[k].depth, expectedDepth, 0.05f) << "dip " << k;
    }

    // The dry band: every column holds 0, the plucks rise at each eighth note and have died away
    // before the next; the wet band (delays and reverb) is there too and keeps ringing.
    for (size_t i = 0; i < graph.dryColumns.size(); ++i)
    {
        ASSERT_TRUE (graph.dryColumns[i].contains (0.0f) || graph.dryColumns[i].getEnd() == 0.0f) << i;
        ASSERT_TRUE (graph.wetColumns[i].contains (0.0f) || graph.wetColumns[i].getEnd() == 0.0f) << i;
    }
    auto heightAround = [] (const std::vector<juce::Range<float>>& columns, int from, int to) {
        float h = 0.0f;
        for (int i = std::max (from, 0); i <= std::min (to, (int) columns.size() - 1); ++i)
            h = std::max (h, columns[(size_t) i].getLength());
        return h;
    };
    float quietestWet = 1.0f;
    for (int e = 0; e < 8; ++e)
    {
        const int onset = juce::roundToInt (1110.0 * e / 8.0);
        const float loud = e % 2 == 0 ? 0.5f : 0.3f;
        EXPECT_GT (heightAround (graph.dryColumns, onset, onset + 8), 1.5f * loud) << "eighth " << e;
        EXPECT_LT (heightAround (graph.dryColumns, onset + 125, onset + 135), 0.1f) << "eighth " << e;
        quietestWet = std::min (quietestWet, heightAround (graph.wetColumns, onset + 40, onset + 120));
    }
    EXPECT_GT (quietestWet, 0.005f);

    // The meters show the music: both channels of both meters lit, no clip.
    for (auto* column : { &editor.editorComponent.inputColumn, &editor.editorComponent.outputColumn })
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_GT (column->meter.levels[ch], 0.3f) << column->index << " " << ch;
            EXPECT_FALSE (column->meter.clipped[ch]);
        }

    // Pictures, from the same window: every scale, then the power off.
    for (double scale : { 0.75, 1.0, 1.5 })
    {
        editor.setSize (juce::roundToInt (1250.0 * scale), juce::roundToInt (810.0 * scale));
        const auto image = snapshot (editor);
        EXPECT_TRUE (writePng (image, "live-" + juce::String (scale, 2) + ".png"));
    }
    plugin.parameter (ParameterIDs::power).setValueNotifyingHost (0.0f);
    pump (100);
    EXPECT_FALSE (graph.isEnabled());
    for (double scale : { 1.0, 1.5 })
    {
        editor.setSize (juce::roundToInt (1250.0 * scale), juce::roundToInt (810.0 * scale));
        EXPECT_TRUE (writePng (snapshot (editor), "live-" + juce::String (scale, 2) + "-power-off.png"));
    }
    plugin.parameter (ParameterIDs::power).setValueNotifyingHost (1.0f);
}
} // namespace
