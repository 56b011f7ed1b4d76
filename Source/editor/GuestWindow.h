#pragma once

// GuestWindow: what the plug-in's window does to behave as a guest in a host's window.
//
// - It draws nothing while it is not on the screen. A host may hide the window that holds ours
//   rather than close it (the editor then lives on), minimise it, or unmap our window itself; the
//   framework's own showing test sees none of that on X. GuestWindowWatch looks every 100 ms and
//   tells its owner when the view goes off or comes back on the screen.
// - It leaves the keyboard with the host. Nothing in the window takes typing (the save dialog is a
//   window of its own), yet the framework moves the X keyboard focus to the plug-in's window on
//   every click, so the host's shortcut keys stop working. The watch makes the window system
//   refuse those requests for our window (the components do not ask: KeyboardFocus::neverTake).
// - What was covered is drawn again. When a window of this process that lay over ours (a dialog, a
//   menu) goes away, the watch tells its owner, which repaints the view whole. And it hands the
//   framework the window events its connection has read but nobody dispatched: a host serves the
//   plug-in's connection only when bytes arrive on it, so an exposure (or a button release) read
//   along with a reply would otherwise wait for the pointer's next move.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace GuestWindow
{
// Whether the peer's window is on the screen. On X: it and every window above it are mapped, which
// also rules out a minimised host window (a window manager unmaps those). Elsewhere: it is not
// minimised.
bool isOnScreen (juce::ComponentPeer&);

// Makes the window system ignore the focus requests the framework makes for the peer's window: on X
// the requests carry the window's user time, which is set to the earliest there is.
void keepHostKeyboardFocus (juce::ComponentPeer&);

// Dispatches the window events the framework's connection holds unread (X only).
void dispatchQueuedEvents();
} // namespace GuestWindow

class GuestWindowWatch : private juce::Timer
{
public:
    static constexpr int intervalMs = 100;

    // `onScreenChanged` runs when the view goes off the screen (false) or comes back (true);
    // `uncovered` when a window of this process that may have covered the view goes away.
    GuestWindowWatch (juce::Component& view, std::function<void (bool onScreen)> onScreenChanged, std::function<void()> uncovered);
    ~GuestWindowWatch() override;

    // Looks now (the timer does it every intervalMs, then dispatches what the connection holds).
    void check();

    // The keyboard part alone, for a view that has just been put into a window: nothing else
    // happens, so it is safe inside the host's call that embeds the view.
    void keepKeyboardWithHost();

    // As last seen. A view without a peer counts as on the screen: nothing of it is drawn unless
    // someone paints it into an image.
    bool isOnScreen() const noexcept { return onScreen; }

private:
    void timerCallback() override;

    juce::Component& view;
    std::function<void (bool)> onScreenChanged;
    std::function<void()> uncovered;
    bool onScreen = true;
    void* keyboardKeptFor = nullptr;
    juce::Array<juce::Component::SafePointer<juce::Component>> otherWindows;

    JUCE_DECLARE_NON_COPYABLE (GuestWindowWatch)
};
