// The editor as a guest in a host's window: embedded in a top-level window that another X
// connection made (as a host process would), with a window manager running, an audio thread
// streaming into the processor and the message loop running. A probe laid over the whole editor
// counts the paints, another over the content counts the content's whole paints, the renderer
// counts the frames the OpenGL context draws.
//   - silence streaming (a stopped transport): once the meters have fallen nothing is drawn;
//   - off the screen (the host's window withdrawn or minimised, or ours unmapped) with noise
//     streaming: nothing is drawn; back on the screen: drawn whole at once;
//   - clicks anywhere in the view leave the X keyboard focus with the host's window;
//   - what another window or a window of ours covered is drawn again when it goes.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "support/LiveAudio.h"
#include "window/WindowTestSupport.h"

namespace
{
using namespace windowtest;
using editortest::Plugin;

// Painted last, over everything: every paint of any part of the editor paints it too.
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        if (g.getClipBounds().contains (getLocalBounds()))
            ++wholePaints;
    }
    std::atomic<int> paints { 0 }, wholePaints { 0 };
};

// The plug-in's editor at scale 1 in a host's window at the screen's top-left corner.
struct Guest
{
    Guest()
    {
        plugin.processor->setStateProperty ("scale_fac_id", 1.0);
        editor = std::make_unique<HalvexTovrinAudioProcessorEditor> (*plugin.processor);
        editor->addAndMakeVisible (probe);
        probe.setBounds (editor->getLocalBounds());
        editor->editorComponent.addAndMakeVisible (contentProbe);
        contentProbe.setBounds (editor->editorComponent.getLocalBounds());
        editor->setVisible (true);
        editor->addToDesktop (0, (void*) host.id());
        pumpUntil ([this] { return frames() > 0 && contentProbe.wholePaints > 0; });
        settle (300);
    }
    ~Guest()
    {
        audio.stop();
        editor->removeFromDesktop();
        editor.reset();
        settle (100);
    }

    bool ready() const { return windowManager.running() && host.ok() && editor->openGLContext.isAttached() && frames() > 0; }
    int frames() const { return editor->glRenderer.framesRendered.load(); }

    struct Counts
    {
        int paints, frames;
    };
    // What was drawn while the message loop ran for `ms`.
    Counts countFor (int ms)
    {
        const int p0 = probe.paints, f0 = frames();
        settle (ms);
        return { probe.paints - p0, frames() - f0 };
    }

    // Runs the loop until a whole second has passed without a paint, or `ms` without one; returns
    // when the quiet second began (ms since the call), or -1.
    int untilQuiet (int ms)
    {
        const auto start = juce::Time::getMillisecondCounter();
        auto quietSince = start;
        int lastPaints = probe.paints, lastFrames = frames();
        while (juce::Time::getMillisecondCounter() - start < (juce::uint32) ms)
        {
            settle (50);
            if (probe.paints != lastPaints || frames() != lastFrames)
            {
                lastPaints = probe.paints;
                lastFrames = frames();
                quietSince = juce::Time::getMillisecondCounter();
            }
            else if (juce::Time::getMillisecondCounter() - quietSince >= 1000)
            {
                return (int) (quietSince - start);
            }
        }
        return -1;
    }

    juce::Point<int> onScreen (juce::Point<int> content) const { return host.screenPosition() + content; }

    WindowManager windowManager;
    HostWindow host { 1250, 810 };
    Plugin plugin;
    std::unique_ptr<HalvexTovrinAudioProcessorEditor> editor;
    PaintProbe probe, contentProbe;
    LiveAudio audio { *plugin.processor, 48000.0, 256 };
};

TEST (GuestWindow, StreamingSilenceDrawsNothingOnceTheMetersHaveFallen)
{
    Guest guest;
    ASSERT_TRUE (guest.ready());

    // Music first: the meters and the graph draw.
    guest.audio.start();
    const auto playing = guest.countFor (1000);
    EXPECT_GT (playing.frames, 10);
    EXPECT_GT (playing.paints, 10);

    // Then the host stops its transport and streams silence.
    guest.audio.setSignal (LiveAudio::Signal::silence);
    const int fell = guest.untilQuiet (15000);
    ASSERT_GE (fell, 0) << "still drawing after 15 s of silence";
    const auto idle = guest.countFor (2000);
    EXPECT_EQ (idle.paints, 0);
    EXPECT_EQ (idle.frames, 0);
    std::printf ("music: %d paints, %d frames in 1 s; silence: quiet after %d ms, then %d paints and %d frames in 2 s\n", playing.paints,
                 playing.frames, fell, idle.paints, idle.frames);
    EXPECT_GT (guest.audio.framesDone.load(), 48000 * 3) << "the audio thread ran all along";
}

TEST (GuestWindow, OffTheScreenNothingIsDrawnWhileNoiseStreamsAndBackOnItIsDrawnWhole)
{
    Guest guest;
    ASSERT_TRUE (guest.ready());
    guest.audio.setSignal (LiveAudio::Signal::noise);
    guest.audio.start();
    const auto shown = guest.countFor (1000);
    EXPECT_GT (shown.frames, 10);

    const ::Window ours = guest.host.firstChild();
    ASSERT_NE (ours, 0u);
    struct Way
    {
        const char* what;
        std::function<void()> hide, show;
    };
    const Way ways[] = {
        { "the host's window withdrawn", [&] { guest.host.unmap(); }, [&] { guest.host.map(); } },
        { "the host's window minimised", [&] { guest.host.iconify(); }, [&] { guest.host.map(); } },
        { "our window unmapped by the host", [&] { guest.host.unmapChild (ours); }, [&] { guest.host.mapChild (ours); } },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        way.hide();
        ASSERT_FALSE (guest.host.viewable (ours));
        settle (2 * GuestWindowWatch::intervalMs + 100);
        EXPECT_FALSE (guest.editor->guestWatch.isOnScreen());
        const auto hidden = guest.countFor (1000);
        EXPECT_EQ (hidden.paints, 0);
        EXPECT_EQ (hidden.frames, 0);

        const int whole = guest.contentProbe.wholePaints;
        way.show();
        ASSERT_TRUE (guest.host.viewable (ours));
        EXPECT_TRUE (pumpUntil ([&] { return guest.contentProbe.wholePaints > whole; }, 2000)) << "drawn whole when back";
        EXPECT_TRUE (guest.editor->guestWatch.isOnScreen());
        const auto back = guest.countFor (1000);
        EXPECT_GT (back.frames, 10) << "the displays run again";
        std::printf ("%s: %d paints, %d frames in 1 s off the screen; %d frames in 1 s back on\n", way.what, hidden.paints, hidden.frames,
                     back.frames);
    }
    EXPECT_GT (guest.audio.framesDone.load(), 48000 * 5) << "the audio thread ran all along";
}

TEST (GuestWindow, ClicksLeaveTheKeyboardFocusWithTheHost)
{
    Guest guest;
    ASSERT_TRUE (guest.ready());
    FakeMouse mouse;
    ASSERT_TRUE (mouse.ok());
    guest.audio.start();
    guest.host.takeFocus();
    ASSERT_EQ (guest.host.focusOwner(), guest.host.id());

    auto& content = guest.editor->editorComponent;
    const std::pair<const char*, juce::Point<int>> clicks[] = {
        { "graph", content.graphSection.getBounds().getCentre() },
        { "input fader", content.inputColumn.getBounds().getCentre() },
        { "reverb time knob", { 349 + 30 + 37, 321 + 53 + 47 } },
        { "delay reset button", { 69 + 234 + 14, 321 + 15 + 14 } },
        { "preset box (opens the browser)", content.presetCombo.getBounds().getCentre() },
        { "category row", content.presetWindow.getBounds().getTopLeft() + juce::Point<int> (40, 20) },
        { "elsewhere (closes the browser)", { 600, 700 } },
        { "next preset button", content.nextPresetButton.getBounds().getCentre() },
        { "background", { 1240, 20 } },
    };
    for (const auto& [what, at] : clicks)
    {
        mouse.click (guest.onScreen (at));
        settle (150);
        EXPECT_EQ (guest.host.focusOwner(), guest.host.id()) << what;
    }
    mouse.drag (guest.onScreen (content.outputColumn.getBounds().getCentre()),
                guest.onScreen (content.outputColumn.getBounds().getCentre() + juce::Point<int> (0, -40)));
    settle (150);
    EXPECT_EQ (guest.host.focusOwner(), guest.host.id()) << "a fader dragged";
    EXPECT_FALSE (content.presetWindow.isVisible());
}

TEST (GuestWindow, WhatAnotherWindowCoveredIsDrawnAgainWhenItGoes)
{
    Guest guest;
    ASSERT_TRUE (guest.ready());
    guest.audio.setSignal (LiveAudio::Signal::silence);
    guest.audio.start();
    ASSERT_GE (guest.untilQuiet (5000), 0);

    const auto area = juce::Rectangle<int> (300, 300, 400, 300) + guest.host.screenPosition();
    const auto folder = editortest::pictureFolder();
    const auto before = captureScreen (area, folder.getChildFile ("guest-before-cover.png"));
    ASSERT_TRUE (before.isValid());
    auto differing = [&] (const juce::Image& after) {
        int n = 0;
        for (int y = 0; y < after.getHeight(); y += 3)
            for (int x = 0; x < after.getWidth(); x += 3)
                n += editortest::near (before.getPixelAt (x, y), after.getPixelAt (x, y), 2) ? 0 : 1;
        return n;
    };

    // Another program's window over the controls, then gone.
    guest.host.coverFor (area.reduced (50), 300);
    settle (400);
    const auto uncovered = captureScreen (area, folder.getChildFile ("guest-after-cover.png"));
    ASSERT_TRUE (uncovered.isValid());
    EXPECT_EQ (differing (uncovered), 0);

    // A window of ours (a dialog) over the view, then gone: the view is drawn whole once.
    const int whole = guest.contentProbe.wholePaints;
    {
        juce::DocumentWindow dialog ("Dialog", juce::Colours::white, 0);
        dialog.setBounds (area.reduced (40));
        dialog.setUsingNativeTitleBar (true);
        dialog.setVisible (true);
        settle (400);
    }
    EXPECT_TRUE (pumpUntil ([&] { return guest.contentProbe.wholePaints > whole; }, 2000));
    settle (300);
    EXPECT_EQ (guest.contentProbe.wholePaints, whole + 1) << "once";
    const auto afterDialog = captureScreen (area, folder.getChildFile ("guest-after-dialog.png"));
    ASSERT_TRUE (afterDialog.isValid());
    EXPECT_EQ (differing (afterDialog), 0);
}
} // namespace
