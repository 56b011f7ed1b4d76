#pragma once

// What a program that opens real windows (under Xvfb) sets up first, in this order: X's threading
// and a forgiving X error handler (a bare Xvfb answers some of the framework's window-manager
// requests with errors that would otherwise end the program), a private HOME, then the framework.
// Make one first thing in main; ok() tells whether the HOME could be made (and the framework runs).

#include "support/PrivateHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

class WindowProgram
{
public:
    WindowProgram()
    {
        if (home.ok())
            framework.emplace();
    }

    bool ok() const noexcept { return framework.has_value(); }

private:
    struct XSetUp
    {
        XSetUp()
        {
            XInitThreads();
            XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        }
    };

    XSetUp x;
    PrivateHome home;
    std::optional<juce::ScopedJuceInitialiser_GUI> framework;
};
