#pragma once

// Runs this thread's message loop for a while (timers, asynchronous updates, window events), the
// way MessageManager::runDispatchLoopUntil does. That call exists only where the framework is
// built with modal loops, which the plug-in is not; the loop's one step is the framework's own
// (it has no header of its own, so it is declared here). Message thread only.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Dispatches what is pending, sleeping a millisecond whenever nothing is, until ms milliseconds
// have passed; with 0, one pass.
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::currentTimeMillis() + ms;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::currentTimeMillis() < end);
}
