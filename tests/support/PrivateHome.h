#pragma once

// Gives the process a temporary HOME of its own for its whole run. Every processor looks for its
// presets under ~/.config (and applies "User/Default Preset.afx" when it finds one), and a loaded
// VST3 resolves "~" from HOME too: with this, tests and benchmarks never read or write a real
// user's presets. Create it first thing in main, before the framework starts.

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <cstdio>
#include <cstdlib>
#include <string>
#endif

class PrivateHome
{
public:
    PrivateHome()
    {
#if JUCE_LINUX || JUCE_BSD
        path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-home-XXXXXX").getFullPathName().toStdString();
        made = mkdtemp (path.data()) != nullptr && setenv ("HOME", path.c_str(), 1) == 0;
        if (! made)
            std::fprintf (stderr, "cannot make a private HOME\n");
#else
        made = true;
#endif
    }

    ~PrivateHome()
    {
#if JUCE_LINUX || JUCE_BSD
        if (made)
            juce::File (path).deleteRecursively();
#endif
    }

    bool ok() const noexcept { return made; }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

private:
    std::string path;
    bool made = false;
};
