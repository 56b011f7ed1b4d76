// Experiment: how the editor behaves as a guest in a host's window today.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "support/LiveAudio.h"
#include "window/WindowTestSupport.h"

#include <cstdlib>

namespace
{
using namespace windowtest;
using editortest::Plugin;

struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        last = g.getClipBounds();
    }
    std::atomic<int> paints { 0 };
    juce::Rectangle<int> last;
};

juce::Image capture (juce::Rectangle<int> area, const juce::String& name)
{
    const auto file = editortest::pictureFolder().getChildFile (name);
    file.deleteFile();
    const auto command = "import -window root -crop " + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                         + juce::String (area.getX()) + "+" + juce::String (area.getY()) + " +repage \"" + file.getFullPathName() + "\"";
    if (std::system (command.toRawUTF8()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom (file);
}

TEST (GuestExperiment, Today)
{
    WindowManager wm;
    ASSERT_TRUE (wm.running());
    HostWindow host (1250, 810);
    ASSERT_TRUE (host.ok());
    Plugin plugin;
    plugin.processor->setStateProperty ("scale_fac_id", 1.0);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    PaintProbe probe;
    editor.addAndMakeVisible (probe);
    probe.setBounds (editor.getLocalBounds());
    editor.addToDesktop (0, (void*) host.id());
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.glRenderer.framesRendered.load() > 0; }));
    settle (500);
    std::printf ("host at %s\n", host.screenPosition().toString().toRawUTF8());

    LiveAudio audio (*plugin.processor, 48000.0, 256);
    audio.setSignal (LiveAudio::Signal::silence);
    audio.start();
    settle (1500);
    auto count = [&] (int ms) {
        const int p0 = probe.paints, f0 = editor.glRenderer.framesRendered;
        settle (ms);
        return std::pair<int, int> { probe.paints - p0, editor.glRenderer.framesRendered - f0 };
    };
    auto [sp, sf] = count (2000);
    std::printf ("silence: %d paints, %d frames in 2 s\n", sp, sf);

    FakeMouse mouse;
    host.takeFocus();
    std::printf ("focus before %lx host %lx\n", host.focusOwner(), host.id());
    const auto origin = host.screenPosition();
    mouse.click (origin + juce::Point<int> (600, 200));
    settle (200);
    std::printf ("focus after click %lx host %lx\n", host.focusOwner(), host.id());

    audio.setSignal (LiveAudio::Signal::noise);
    settle (500);
    auto [np, nf] = count (1000);
    std::printf ("noise shown: %d paints, %d frames in 1 s\n", np, nf);
    host.unmap();
    settle (300);
    auto [hp, hf] = count (1000);
    std::printf ("noise hidden: %d paints, %d frames in 1 s\n", hp, hf);
    host.map();
    settle (500);
    audio.setSignal (LiveAudio::Signal::silence);
    settle (1500);

    const auto area = juce::Rectangle<int> (400, 350, 300, 200) + host.screenPosition();
    const auto before = capture (area, "exp-before.png");
    host.coverFor (area, 300);
    settle (500);
    const auto after = capture (area, "exp-after.png");
    int differ = 0;
    for (int y = 0; y < after.getHeight(); y += 4)
        for (int x = 0; x < after.getWidth(); x += 4)
            differ += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    std::printf ("after cover: %d of %d probes differ; paints %d\n", differ, (after.getWidth() / 4) * (after.getHeight() / 4), (int) probe.paints);
    audio.stop();
    editor.removeFromDesktop();
}
} // namespace

#include "support/BuiltPlugin.h"
#include "support/HostedState.h"

namespace
{
TEST (GuestExperiment, HostedCover)
{
    WindowManager wm;
    ASSERT_TRUE (wm.running());
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setHostedProperty (*plugin, "scale_fac_id", 1.0));
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    LiveAudio audio (*plugin, 48000.0, 256);
    audio.setSignal (LiveAudio::Signal::silence);
    audio.start();
    settle (1500);
    const auto origin = editor->getScreenPosition();
    std::printf ("hosted at %s\n", origin.toString().toRawUTF8());
    for (int round = 0; round < 3; ++round)
    {
        const auto area = juce::Rectangle<int> (400, 350, 300, 200) + origin;
        const auto before = capture (area, "exp-h-before.png");
        // Something else draws over the window meanwhile: simulate with the host's other connection.
        HostWindow other (10, 10);
        other.coverFor (area, 300);
        settle (800);
        const auto after = capture (area, "exp-h-after-" + juce::String (round) + ".png");
        int differ = 0;
        for (int y = 0; y < after.getHeight(); y += 4)
            for (int x = 0; x < after.getWidth(); x += 4)
                differ += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        std::printf ("hosted after cover: %d of %d probes differ\n", differ, (after.getWidth() / 4) * (after.getHeight() / 4));
    }
    audio.stop();
    editor->removeFromDesktop();
    editor.reset();
    settle (100);
}
} // namespace
