// Test entry point for everything that needs the framework: the message manager exists for the
// whole run, without a display.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cstdio>
 #include <cstdlib>
 #include <string>
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if JUCE_LINUX || JUCE_BSD
    // Every processor looks for presets under ~/.config, and the built plug-in resolves "~" from
    // HOME too: each run gets a home of its own, so no test can reach a user's real presets.
    std::string home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-test-home-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (home.data()) == nullptr || setenv ("HOME", home.c_str(), 1) != 0)
    {
        std::fprintf (stderr, "cannot make a private HOME for the tests\n");
        return 1;
    }
#endif

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

#if JUCE_LINUX || JUCE_BSD
    juce::File (home).deleteRecursively();
#endif
    return result;
}
