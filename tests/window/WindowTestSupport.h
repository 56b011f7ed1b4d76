#pragma once

// What the window tests share: running the message loop for a while or until something holds, the
// pointer of the virtual display driven through the X test extension, pictures of the screen, a
// hosted plug-in's editor in a window, and a host's own top-level window, made on an X connection
// of its own as another process would make it, to embed the editor in (with a WindowManager
// running where focus, mapping or minimising matter). The X parts talk to the server on their own
// connections; only the message-loop helpers and the hosted window touch the framework (message
// thread).

#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

// Last: their macros (None, Bool, Status) would break the headers above.
#include "support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace windowtest
{
// Runs the message loop until `done` holds or `ms` pass.
template <typename Predicate>
bool pumpUntil (Predicate done, int ms = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);
    return done();
}

inline void settle (int ms = 60)
{
    pumpUntil ([] { return false; }, ms);
}

// What the screen shows in `area`, through ImageMagick (the framework cannot read back a window
// that OpenGL draws), written to `file` as well; invalid when the capture failed.
inline juce::Image captureScreen (juce::Rectangle<int> area, const juce::File& file)
{
    file.deleteFile();
    const auto command = "import -window root -crop " + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                         + juce::String (area.getX()) + "+" + juce::String (area.getY()) + " +repage \"" + file.getFullPathName() + "\"";
    if (std::system (command.toRawUTF8()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom (file);
}

// Runs the message loop until `done` holds (then a little longer, for anything that follows it) or
// `ms` have passed: a loaded machine delivers the pointer's events late. `poke` runs every 400 ms
// while waiting.
template <typename Done, typename Poke>
void settleUntil (Done done, Poke poke, int ms = 5000)
{
    const auto start = juce::Time::getMillisecondCounter();
    auto nextPoke = start + 400;
    while (! done() && juce::Time::getMillisecondCounter() < start + (juce::uint32) ms)
    {
        pumpMessages (10);
        if (juce::Time::getMillisecondCounter() >= nextPoke)
        {
            poke();
            nextPoke += 400;
        }
    }
    settle (50);
}

// A hosted plug-in's editor in a window of the host's own at the screen's top-left corner (at
// scale 1 the content's points are the screen's pixels), open for the object's life.
struct HostedEditorWindow
{
    explicit HostedEditorWindow (juce::AudioPluginInstance& plugin, int settleMs = 600) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        settle (settleMs);
    }
    ~HostedEditorWindow()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        settle (100);
    }
    HostedEditorWindow (const HostedEditorWindow&) = delete;
    HostedEditorWindow& operator= (const HostedEditorWindow&) = delete;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The pointer of the virtual display, driven through XTest on a connection of its own.
class FakeMouse
{
public:
    FakeMouse() : display (XOpenDisplay (nullptr)) {}
    ~FakeMouse()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    FakeMouse (const FakeMouse&) = delete;
    FakeMouse& operator= (const FakeMouse&) = delete;

    bool ok() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }
    void moveTo (juce::Point<int> p, int ms = 40)
    {
        last = p;
        XTestFakeMotionEvent (display, -1, p.x, p.y, 0);
        XFlush (display);
        settle (ms);
    }
    void button (bool down, int ms = 60)
    {
        XTestFakeButtonEvent (display, 1, down ? 1 : 0, 0);
        XFlush (display);
        settle (ms);
    }
    void click (juce::Point<int> p)
    {
        moveTo (p);
        button (true);
        button (false);
    }
    void doubleClick (juce::Point<int> p)
    {
        moveTo (p);
        for (int i = 0; i < 2; ++i)
            button (true, 30), button (false, 30);
        settle (100);
    }
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
    {
        moveTo (from);
        button (true);
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps, 25);
        button (false);
    }

    // One pixel aside and back, no button held. A hosted plug-in's window is served by the host's
    // run loop when its X connection has bytes to read; a release the connection had already read
    // into its queue then waits for the next event. This is that next event.
    void nudge()
    {
        XTestFakeMotionEvent (display, -1, last.x + 1, last.y, 0);
        XTestFakeMotionEvent (display, -1, last.x, last.y, 0);
        XFlush (display);
    }

private:
    Display* display;
    juce::Point<int> last;
};

// A host's top-level window, on an X connection of its own (another process, as far as the
// plug-in's connection can tell): the editor is embedded in it as a plug-in window is. The calls
// that change it wait (up to two seconds) until the server shows the change.
class HostWindow
{
public:
    HostWindow (int width, int height) : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                      BlackPixel (display, screen), BlackPixel (display, screen));
        XStoreName (display, window, "Host");
        // Where the window manager should put it: the screen's top-left corner.
        XSizeHints hints {};
        hints.flags = PPosition | USPosition;
        XSetWMNormalHints (display, window, &hints);
        map();
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool ok() const { return display != nullptr && viewable (window); }
    ::Window id() const noexcept { return window; }

    void map()
    {
        XMapRaised (display, window);
        waitFor ([this] { return viewable (window); });
    }
    void unmap()
    {
        XUnmapWindow (display, window);
        waitFor ([this] { return ! viewable (window); });
    }
    // Minimised through the window manager.
    void iconify()
    {
        XIconifyWindow (display, window, DefaultScreen (display));
        waitFor ([this] { return ! viewable (window); });
    }

    // The host's own keyboard focus, as a host sets it when its window is active.
    void takeFocus()
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        waitFor ([this] { return focusOwner() == window; });
    }
    ::Window focusOwner() const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        return focus;
    }

    // Whether a window and every window above it are mapped: what the server draws.
    bool viewable (::Window w) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // The window's first child (the embedded plug-in window), or 0.
    ::Window firstChild() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window child = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
            child = children[0];
        if (children != nullptr)
            XFree (children);
        return child;
    }
    void unmapChild (::Window child)
    {
        XUnmapWindow (display, child);
        waitFor ([this, child] { return ! viewable (child); });
    }
    void mapChild (::Window child)
    {
        XMapWindow (display, child);
        waitFor ([this, child] { return viewable (child); });
    }

    // Where the window's top-left pixel is on the screen.
    juce::Point<int> screenPosition() const
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    // Another top-level window (a dialog, another program) shown over `area` of the screen for
    // `ms` milliseconds of the message loop, then taken away.
    void coverFor (juce::Rectangle<int> area, int ms)
    {
        const auto screen = DefaultScreen (display);
        auto cover = XCreateSimpleWindow (display, RootWindow (display, screen), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                          (unsigned) area.getHeight(), 0, WhitePixel (display, screen), WhitePixel (display, screen));
        XSetWindowAttributes unmanaged {};
        unmanaged.override_redirect = True;
        XChangeWindowAttributes (display, cover, CWOverrideRedirect, &unmanaged);
        XMapRaised (display, cover);
        waitFor ([this, cover] { return viewable (cover); });
        settle (ms);
        XDestroyWindow (display, cover);
        XSync (display, False);
    }

private:
    template <typename Predicate>
    void waitFor (Predicate done)
    {
        XSync (display, False);
        for (int i = 0; i < 200 && ! done(); ++i)
            settle (10);
    }

    Display* display = nullptr;
    ::Window window = 0;
};
} // namespace windowtest
