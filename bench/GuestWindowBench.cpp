// What the plug-in's window costs a host: this program is the host. It loads a VST3 bundle through
// the framework's hosting (the built one, or the one given as the first argument, so that two
// builds can be compared with the same host), streams audio into it from an audio thread at the
// pace of real time, runs its message loop, and measures its own CPU time (all threads: audio,
// message, the plug-in's OpenGL renderer) over each phase:
//   no window, silence          the transport stopped: the host still runs processBlock
//   window open, silence
//   window open, noise
//   window hidden, noise         the host hides (withdraws) its window, as a host closing a
//                                plug-in window does, without deleting the editor
//   no window, noise
// and how often the screen changed (X Damage events on the root window, so every frame the
// plug-in presented counts, whatever drew it). Needs a display and a window manager: it starts
// openbox itself when the display has none.
//   xvfb-run -a -s "-screen 0 2000x1300x24" build/release/bench/guest_window_bench [bundle] [seconds]
#include "support/LiveAudio.h"
#include "support/MessagePump.h"
#include "support/PluginBundle.h"
#include "support/WindowManager.h"
#include "support/WindowProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>

// Last: their macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Counts the times the screen's contents changed, on a connection of its own.
class ScreenChanges
{
public:
    ScreenChanges() : display (XOpenDisplay (nullptr))
    {
        int error = 0;
        if (display != nullptr && XDamageQueryExtension (display, &eventBase, &error))
            damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportNonEmpty);
    }
    ~ScreenChanges()
    {
        if (display == nullptr)
            return;
        if (damage != 0)
            XDamageDestroy (display, damage);
        XCloseDisplay (display);
    }

    // Takes the events that arrived; returns how many changes they reported.
    int take()
    {
        int changes = 0;
        while (display != nullptr && damage != 0 && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == eventBase + XDamageNotify)
            {
                ++changes;
                XDamageSubtract (display, damage, 0, 0);
            }
        }
        return changes;
    }

private:
    Display* display;
    Damage damage = 0;
    int eventBase = 0;
};

bool hasWindowManager()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found =
        XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success && items == 1;
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (d);
    return found;
}

struct Phase
{
    double cpuPercent, changesPerSecond;
};

// The message loop for `seconds`, with the CPU time and the screen changes it saw.
Phase measure (ScreenChanges& screen, double seconds)
{
    screen.take();
    const double cpu0 = cpuSeconds(), t0 = juce::Time::getMillisecondCounterHiRes();
    int changes = 0;
    while (juce::Time::getMillisecondCounterHiRes() - t0 < seconds * 1000.0)
    {
        pumpMessages (5);
        changes += screen.take();
    }
    const double wall = (juce::Time::getMillisecondCounterHiRes() - t0) * 0.001;
    return { 100.0 * (cpuSeconds() - cpu0) / wall, changes / wall };
}

// Withdraws a top-level window as the toolkits' hide does: the window manager unmaps it.
void hideWindow (::Window window)
{
    if (auto* d = XOpenDisplay (nullptr))
    {
        XWithdrawWindow (d, window, DefaultScreen (d));
        XSync (d, False);
        XCloseDisplay (d);
    }
}

void settle (ScreenChanges& screen, int ms)
{
    pumpMessages (ms);
    screen.take();
}

void print (const char* what, const Phase& p)
{
    std::printf ("%-28s %6.1f %% of a core   %6.1f screen changes/s\n", what, p.cpuPercent, p.changesPerSecond);
}
} // namespace

int main (int argc, char** argv)
{
    const WindowProgram program;
    if (! program.ok())
        return 1;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::fprintf (stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    std::optional<WindowManager> windowManager;
    if (! hasWindowManager())
        windowManager.emplace();

    const juce::String bundle = argc > 1 ? juce::String (argv[1]) : builtPluginBundle();
    const double seconds = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 10.0;
    juce::String error;
    auto plugin = loadPluginBundle (bundle, 48000.0, 256, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    std::printf ("host process with %s, %.0f s per phase, 48 kHz, 256-sample blocks\n", bundle.toRawUTF8(), seconds);

    ScreenChanges screen;
    LiveAudio audio (*plugin, 48000.0, 256);
    audio.setSignal (LiveAudio::Signal::silence);
    audio.start();
    settle (screen, 1000);
    print ("no window, silence", measure (screen, seconds));

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        settle (screen, 3000); // opened and drawn; the meters fall
        print ("window open, silence", measure (screen, seconds));

        audio.setSignal (LiveAudio::Signal::noise);
        settle (screen, 1000);
        print ("window open, noise", measure (screen, seconds));

        // As a host built on GTK hides a window (the framework's own setVisible leaves it mapped
        // under a window manager): withdrawn, from another connection.
        hideWindow ((::Window) editor->getPeer()->getNativeHandle());
        settle (screen, 1000);
        print ("window hidden, noise", measure (screen, seconds));

        editor->removeFromDesktop();
    }
    settle (screen, 1000);
    print ("no window, noise", measure (screen, seconds));
    audio.stop();
    return 0;
}
