#pragma once

// How the preset store and the preset box tell their listeners: last registered first, on the
// thread that tells. A listener may remove itself or others while it is told: the place told goes
// down by one each time and is never past the list's current end.

#include <juce_core/juce_core.h>

template <typename Listener, typename Tell>
void tellLastRegisteredFirst (const juce::Array<Listener*>& listeners, Tell&& tell)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        tell (*listeners.getUnchecked (i));
    }
}
