// Editor figures: open time (constructor to first paint), the cost of one full repaint, and what one
// knob's move costs (its parameter set by the host, the knob's own area repainted, and the whole
// section around it repainted) at scale 1, in software (painted into an image, no display needed)
// and under OpenGL (a real window; needs a display, so run it under xvfb-run, where OpenGL is
// Mesa's software renderer). Prints medians of repeated runs.
//   xvfb-run -a -s "-screen 0 2000x1300x24" build/release/bench/editor_bench
#include "editor/PluginEditor.h"
#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/WindowProgram.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Painted last, on top of everything: its paint marks the end of a frame's component drawing.
struct FrameProbe : juce::Component
{
    FrameProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override
    {
        lastPaintMs = nowMs();
        ++frames;
    }
    std::atomic<double> lastPaintMs { 0.0 };
    std::atomic<int> frames { 0 };
};

template <typename Predicate>
bool pumpUntil (Predicate done, int ms)
{
    const auto end = nowMs() + ms;
    while (! done() && nowMs() < end)
        pumpMessages (1);
    return done();
}

void software (HalvexTovrinAudioProcessor& processor, int runs)
{
    std::vector<double> open, repaint;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = nowMs();
        HalvexTovrinAudioProcessorEditor editor (processor);
        auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        open.push_back (nowMs() - t0);
        for (int k = 0; k < 5; ++k)
        {
            const auto t1 = nowMs();
            image = editor.createComponentSnapshot (editor.getLocalBounds());
            repaint.push_back (nowMs() - t1);
        }
    }
    std::printf ("software: open %.1f ms (constructor to first paint), full repaint %.2f ms, at 1250 x 810\n", median (open), median (repaint));
}

// The reverb's time knob: its parameter moves, then the window paints what the move made dirty.
void knobMoveSoftware (HalvexTovrinAudioProcessor& processor, int runs)
{
    HalvexTovrinAudioProcessorEditor editor (processor);
    auto& section = editor.editorComponent.reverbSection;
    auto& knob = section.timeKnob;
    auto* parameter = processor.parameterManager.apvts->getParameter (ParameterIDs::reverbTime);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    auto paintArea = [&] (juce::Rectangle<int> area) {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
    };
    const auto knobArea = editor.getLocalArea (&knob, knob.getLocalBounds());
    const auto sectionArea = editor.getLocalArea (&section, section.getLocalBounds());
    paintArea (editor.getLocalBounds());

    std::vector<double> set, knobPaint, sectionPaint;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = nowMs();
        parameter->setValueNotifyingHost ((i % 2) != 0 ? 0.3f : 0.7f);
        const auto t1 = nowMs();
        paintArea (knobArea);
        const auto t2 = nowMs();
        paintArea (sectionArea);
        const auto t3 = nowMs();
        set.push_back (t1 - t0);
        knobPaint.push_back (t2 - t1);
        sectionPaint.push_back (t3 - t2);
    }
    std::printf ("software: one knob moves: parameter to knob %.3f ms, knob repaint (%d x %d) %.3f ms, "
                 "whole section repaint (%d x %d) %.3f ms\n",
                 median (set), knobArea.getWidth(), knobArea.getHeight(), median (knobPaint), sectionArea.getWidth(), sectionArea.getHeight(),
                 median (sectionPaint));
}

void opengl (HalvexTovrinAudioProcessor& processor, int runs)
{
    std::vector<double> open, repaint, knobMove;
    for (int i = 0; i < runs; ++i)
    {
        FrameProbe probe;
        const auto t0 = nowMs();
        auto editor = std::make_unique<HalvexTovrinAudioProcessorEditor> (processor);
        editor->addAndMakeVisible (probe);
        probe.setBounds (0, 0, 2, 2);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (! pumpUntil ([&] { return probe.frames > 0; }, 10000))
        {
            std::printf ("opengl: no frame was drawn\n");
            return;
        }
        open.push_back (probe.lastPaintMs - t0);
        for (int k = 0; k < 10; ++k)
        {
            const int before = probe.frames;
            const auto t1 = nowMs();
            editor->repaint();
            if (pumpUntil ([&] { return probe.frames > before; }, 5000))
                repaint.push_back (probe.lastPaintMs - t1);
        }

        // One knob moved by the host: the probe over the knob paints with the frame that shows it.
        auto& knob = editor->editorComponent.reverbSection.timeKnob;
        probe.setBounds (editor->getLocalArea (&knob, knob.getLocalBounds().withSizeKeepingCentre (2, 2)));
        auto* parameter = processor.parameterManager.apvts->getParameter (ParameterIDs::reverbTime);
        pumpUntil ([] { return false; }, 100);
        for (int k = 0; k < 10; ++k)
        {
            const int before = probe.frames;
            const auto t1 = nowMs();
            parameter->setValueNotifyingHost ((k % 2) != 0 ? 0.3f : 0.7f);
            if (pumpUntil ([&] { return probe.frames > before; }, 5000))
                knobMove.push_back (probe.lastPaintMs - t1);
        }
        editor->removeFromDesktop();
        editor->removeChildComponent (&probe);
    }
    std::printf ("opengl: open %.1f ms (constructor to first frame), full repaint %.2f ms (repaint request to the frame's last paint), "
                 "one knob moved by the host %.2f ms (parameter set to the frame that shows it)\n",
                 median (open), median (repaint), median (knobMove));
}
} // namespace

int main()
{
    const WindowProgram program;
    if (! program.ok())
        return 1;

    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-editor-bench-" + juce::Uuid().toString());
    {
        HalvexTovrinAudioProcessor processor (root);
        processor.setStateProperty ("scale_fac_id", 1.0);
        software (processor, 9);
        knobMoveSoftware (processor, 200);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            std::printf ("opengl: skipped (no display; run under xvfb-run)\n");
        else
            opengl (processor, 5);
    }
    root.deleteRecursively();
    return 0;
}
