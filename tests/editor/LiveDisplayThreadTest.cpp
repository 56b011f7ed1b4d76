// The open window and a playing host at once: an audio thread processes blocks at the pace of real
// time while the window's own timers read the meters and drain the display queues, and every area
// they ask to repaint is painted as a window would paint it. The power is switched and the gains
// moved from the message thread meanwhile. Built and run under ThreadSanitizer, where any data race
// between the two threads fails the run.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "support/LiveAudio.h"

namespace
{
using namespace editortest;

TEST (LiveDisplayThreads, AudioThreadAndOpenWindowTimersShareNothingUnsafely)
{
    Plugin plugin;
    plugin.parameter (ParameterIDs::duckerInput).setValueNotifyingHost (1.0f);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    auto& window = RepaintRecorder::attachTo (editor);
    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    window.invalidateAll();
    window.paintInto (frame);

    auto& content = editor.editorComponent;
    auto& inputGain = plugin.parameter (ParameterIDs::masterInputGain);
    auto& power = plugin.parameter (ParameterIDs::power);

    LiveAudio audio (*plugin.processor, 48000.0, 256);
    audio.start();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int painted = 0, frames = 0;
    bool graphDrew = false;
    for (int step = 0; juce::Time::getMillisecondCounterHiRes() - start < 4000.0; ++step)
    {
        pump (5);
        painted += window.paintInto (frame);
        ++frames;
        graphDrew = graphDrew || content.graphSection.currentColumn >= 0;
        if (step % 40 == 20)
            setPlain (inputGain, (float) (step % 7) - 3.0f);
        if (step % 150 == 100)
            power.setValueNotifyingHost (0.0f);
        if (step % 150 == 130)
            power.setValueNotifyingHost (1.0f);
    }
    power.setValueNotifyingHost (1.0f);
    pump (50);
    audio.stop();

    EXPECT_GT (audio.framesDone.load(), 48000) << "the audio thread ran";
    EXPECT_GT (painted, 0);
    EXPECT_GT (frames, 10);
    EXPECT_TRUE (graphDrew);
    EXPECT_GT (content.inputColumn.meter.levels[0], 0.0f);
    EXPECT_GT (content.outputColumn.meter.levels[1], 0.0f);
}
} // namespace
