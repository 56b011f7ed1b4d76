// Test entry point for everything that needs the framework: a private HOME, and the message
// manager for the whole run, without a display.
#include "support/PrivateHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const PrivateHome home;
    if (! home.ok())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
