// The message thread's cost of the live displays: one 33 ms tick of the two meters and the graph,
// with the queues holding a whole tick of audio at 48 and 192 kHz, including the repaint that the
// tick asks for, painted into an image at scale 1 in software as a window would paint it; an idle
// tick (no audio, window open) and a tick while silence streams (a stopped transport), which should
// take almost nothing and, once the meters have fallen, paint nothing. The audio is produced
// between ticks and not timed. Prints the median, 90th percentile and worst tick.
#include "editor/PluginEditor.h"
#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"
#include "support/LiveAudio.h"
#include "support/PrivateHome.h"
#include "support/RepaintRecorder.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
double nowUs() { return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Figures
{
    double median, p90, worst;
};

Figures figures (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    if (v.empty())
        return { 0, 0, 0 };
    return { v[v.size() / 2], v[(v.size() * 9) / 10], v.back() };
}

struct Window
{
    explicit Window (HalvexTovrinAudioProcessor& p) : editor (p), recorder (RepaintRecorder::attachTo (editor))
    {
        frame = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        recorder.invalidateAll();
        recorder.paintInto (frame);
    }

    // One tick of the three timers at graph time `t` (or of the graph's alone), and the frame it
    // asks for; returns the pixels painted.
    int tick (double t, bool meters = true)
    {
        if (meters)
        {
            editor.editorComponent.inputColumn.meter.timerCallback();
            editor.editorComponent.outputColumn.meter.timerCallback();
        }
        editor.editorComponent.graphSection.tick (t);
        return recorder.paintInto (frame);
    }

    // The meters' ticks alone, with the frame they ask for.
    int metersOnly()
    {
        editor.editorComponent.inputColumn.meter.timerCallback();
        editor.editorComponent.outputColumn.meter.timerCallback();
        return recorder.paintInto (frame);
    }

    // The graph's tick with only the graph painted into its strips: with its paths over the
    // columns that reach the strip (as paint does) or, the literal way, over all columns.
    void graphOnly (double t, bool allColumns)
    {
        auto& graph = editor.editorComponent.graphSection;
        graph.tick (t);
        const auto origin = graph.getPosition();
        for (const auto& r : recorder.areas)
        {
            juce::Graphics g (frame);
            g.reduceClipRegion (r);
            g.setOrigin (origin);
            if (allColumns)
                graph.paintColumns (g, 0, (int) graph.dryColumns.size() - 1);
            else
                graph.paint (g);
        }
        recorder.clear();
    }

    HalvexTovrinAudioProcessorEditor editor;
    RepaintRecorder& recorder;
    juce::Image frame;
};

void run (const juce::File& root, double rate)
{
    HalvexTovrinAudioProcessor processor (root);
    processor.setStateProperty ("scale_fac_id", 1.0);
    processor.parameterManager.apvts->getParameter (ParameterIDs::duckerInput)->setValueNotifyingHost (1.0f);

    constexpr int block = 256;
    LiveAudio audio (processor, rate, block);
    Window window (processor);
    auto& graph = window.editor.editorComponent.graphSection;

    // A tick takes what 33 ms of audio produced; the audio runs ahead by that much each time.
    const int budget = HalvexTovrinGraphSecComponent::entryBudget (33.0, rate);
    double t = 1.0e6;
    graph.tick (t); // the first tick after opening takes whatever is queued
    long long produced = audio.framesDone.load();
    auto produce = [&] {
        while (audio.framesDone.load() - produced < budget)
            audio.run (1);
        produced += budget;
    };

    // Two bars to fill the display, then the measured ticks.
    for (int i = 0; i < 4000 / 33; ++i)
    {
        produce();
        window.tick (t += 33.0);
    }

    std::vector<double> ticks, pixels, graphTicks, meterTicks, windowed, literal;
    for (int i = 0; i < 300; ++i)
    {
        produce();
        const auto t0 = nowUs();
        const int painted = window.tick (t += 33.0);
        ticks.push_back (nowUs() - t0);
        pixels.push_back (painted);

        produce();
        const auto t1 = nowUs();
        window.tick (t += 33.0, false);
        graphTicks.push_back (nowUs() - t1);

        produce();
        const auto tm = nowUs();
        window.metersOnly();
        meterTicks.push_back (nowUs() - tm);

        const auto t2 = nowUs();
        window.graphOnly (t += 33.0, false);
        windowed.push_back (nowUs() - t2);

        produce();
        const auto t3 = nowUs();
        window.graphOnly (t += 33.0, true);
        literal.push_back (nowUs() - t3);
    }
    const auto f = figures (ticks);
    std::printf ("tick with audio at %6.0f Hz: median %7.1f us, p90 %7.1f us, worst %7.1f us; %d entries per queue, %.0f pixels painted (median)\n",
                 rate, f.median, f.p90, f.worst, budget, figures (pixels).median);
    const auto fg = figures (graphTicks), fm = figures (meterTicks), fw = figures (windowed), fl = figures (literal);
    std::printf (
        "  the graph's tick and its strip in the window alone: median %7.1f us, p90 %7.1f us; the meters' alone: median %7.1f us, p90 %7.1f us\n",
        fg.median, fg.p90, fm.median, fm.p90);
    std::printf ("  the graph alone into its strip, paths over the strip's columns: median %7.1f us; over all columns: median %7.1f us\n", fw.median,
                 fl.median);

    // Idle: the transport stopped, the window still open. The first tick takes the rest.
    window.tick (t += 33.0);
    std::vector<double> idle;
    int idlePixels = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const auto t0 = nowUs();
        idlePixels += window.tick (t += 33.0);
        idle.push_back (nowUs() - t0);
    }
    const auto g = figures (idle);
    std::printf ("idle tick at %6.0f Hz:       median %7.2f us, p90 %7.2f us, worst %7.2f us; %d pixels painted in 2000 ticks\n", rate, g.median,
                 g.p90, g.worst, idlePixels);

    // Silence streaming, as from a host whose transport is stopped: the chain runs, its meters
    // fall and the graph's queues fill with zeros at a position that stands still. After ten
    // seconds of that, what the ticks still paint.
    audio.setSignal (LiveAudio::Signal::silence);
    int fallingPixels = 0;
    for (int i = 0; i < 10000 / 33; ++i)
    {
        produce();
        fallingPixels += window.tick (t += 33.0);
    }
    std::vector<double> silent;
    int silentPixels = 0;
    for (int i = 0; i < 600; ++i)
    {
        produce();
        const auto t0 = nowUs();
        silentPixels += window.tick (t += 33.0);
        silent.push_back (nowUs() - t0);
    }
    const auto q = figures (silent);
    std::printf ("silence tick at %6.0f Hz:    median %7.2f us, p90 %7.2f us, worst %7.2f us; %d pixels painted in the 600 ticks after the first "
                 "10 s (%d while the meters fell)\n",
                 rate, q.median, q.p90, q.worst, silentPixels, fallingPixels);
}
} // namespace

int main()
{
    const PrivateHome home;
    if (! home.ok())
        return 1;
    const juce::ScopedJuceInitialiser_GUI juce;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-live-bench-" + juce::Uuid().toString());
    for (double rate : { 48000.0, 192000.0 })
        run (root, rate);
    root.deleteRecursively();
    return 0;
}
