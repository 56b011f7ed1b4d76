// Entry point of the tests that open real windows (run under Xvfb): X's threading and a forgiving
// X error handler first (a bare Xvfb answers some of the framework's window-manager requests with
// errors that would otherwise end the program), a private HOME, then the framework.
#include "support/PrivateHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace
{
int forgiveXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (forgiveXErrors);
    ::testing::InitGoogleTest (&argc, argv);

    const PrivateHome home;
    if (! home.ok())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
