#pragma once

// Components of the plug-in's window never take the keyboard focus: nothing in it takes typing, and
// a focused plug-in window keeps the host's shortcut keys from the host (the save dialog, which
// does take typing, is a window of its own). It sits with the preset controls, the lowest layer
// that makes components, so that they and the editor above them follow the one rule. Message thread
// only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeyboardFocus
{
// The component and everything inside it: neither a click nor a request moves the focus to them.
inline void neverTake (juce::Component& root)
{
    root.setWantsKeyboardFocus (false);
    root.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : root.getChildren())
        neverTake (*child);
}
} // namespace KeyboardFocus
