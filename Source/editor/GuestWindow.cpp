// The framework's X declarations are wanted here only: they come with its GUI module's header when
// this is set before it is first included.
#if defined(__linux__) || defined(__FreeBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "GuestWindow.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace GuestWindow
{
#if JUCE_LINUX || JUCE_BSD
bool isOnScreen (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return false;

    // Not the framework's minimised test: on a display without a window manager it asks for an
    // atom that does not exist, an error that ends a host keeping the default error handler.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void keepHostKeyboardFocus (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return;

    // The server ignores a focus request whose time lies before the last focus change; every
    // request the framework makes for this window (on a click, or when a component asks) carries
    // the window's _NET_WM_USER_TIME.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const unsigned long earliest = 1;
    const auto userTime = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_USER_TIME");
    juce::X11Symbols::getInstance()->xChangeProperty (display, window, userTime, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) &earliest,
                                                      1);
}

void dispatchQueuedEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;

    int queued = 0, connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }
    // The framework's own reader for the connection: it takes every queued event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}
#else
bool isOnScreen (juce::ComponentPeer& peer) { return ! peer.isMinimised(); }
void keepHostKeyboardFocus (juce::ComponentPeer&) {}
void dispatchQueuedEvents() {}
#endif
} // namespace GuestWindow

//==============================================================================
GuestWindowWatch::GuestWindowWatch (juce::Component& v, std::function<void (bool)> changed, std::function<void()> onUncovered)
    : view (v), onScreenChanged (std::move (changed)), uncovered (std::move (onUncovered))
{
    startTimer (intervalMs);
}

GuestWindowWatch::~GuestWindowWatch() { stopTimer(); }

void GuestWindowWatch::timerCallback()
{
    check();
    // Last: the looks may have read events from the connection along with their replies.
    GuestWindow::dispatchQueuedEvents();
}

void GuestWindowWatch::keepKeyboardWithHost()
{
    auto* peer = view.getPeer();
    if (peer != nullptr && peer->getNativeHandle() != keyboardKeptFor)
    {
        GuestWindow::keepHostKeyboardFocus (*peer);
        keyboardKeptFor = peer->getNativeHandle();
    }
}

void GuestWindowWatch::check()
{
    keepKeyboardWithHost();
    auto* peer = view.getPeer();

    // Visible all the way up (without the framework's minimised test, see isOnScreen) and mapped.
    bool visible = true;
    for (auto* c = &view; c != nullptr; c = c->getParentComponent())
        visible = visible && c->isVisible();
    const bool nowOnScreen = peer == nullptr || (visible && GuestWindow::isOnScreen (*peer));

    // Our own other windows: one that went away may have covered the view.
    bool windowWentAway = false;
    for (auto& w : otherWindows)
        windowWentAway = windowWentAway || w == nullptr || ! w->isVisible();
    otherWindows.clearQuick();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != view.getTopLevelComponent() && c->isVisible())
            otherWindows.add (c);

    if (nowOnScreen != onScreen)
    {
        onScreen = nowOnScreen;
        if (onScreenChanged)
            onScreenChanged (onScreen);
    }
    else if (windowWentAway && onScreen && uncovered)
    {
        uncovered();
    }
}
