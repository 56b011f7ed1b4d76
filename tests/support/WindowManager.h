#pragma once

// A window manager for the programs whose windows must behave as on a desktop (focus, mapping,
// minimising), on a virtual display that has none.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

// Debian's openbox on the display, started in the background and stopped by its PID. A bare
// Xvfb has no window manager: nothing iconifies a window, and the framework's minimised check asks
// for an atom that does not exist there.
class WindowManager
{
public:
    WindowManager()
    {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
        char program[] = "openbox", noSession[] = "--sm-disable";
        char* argv[] = { program, noSession, nullptr };
        if (posix_spawnp (&pid, "openbox", &quiet, nullptr, argv, environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&quiet);

        // Running once it maps a window it was asked to: it announces itself on the root window
        // before it handles requests, and a request made in between is lost, so the probe asks again.
        if (auto* d = XOpenDisplay (nullptr))
        {
            const auto probe = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
            for (int attempt = 0; pid > 0 && attempt < 50 && ! managed; ++attempt)
            {
                XUnmapWindow (d, probe);
                XMapWindow (d, probe);
                XSync (d, False);
                for (int i = 0; i < 20 && ! managed; ++i)
                {
                    juce::Thread::sleep (10);
                    XWindowAttributes attributes {};
                    ::Window root = 0, parent = 0, *children = nullptr;
                    unsigned int count = 0;
                    // Mapped into a frame of the manager's, not straight onto the root.
                    managed = XGetWindowAttributes (d, probe, &attributes) != 0 && attributes.map_state == IsViewable
                              && XQueryTree (d, probe, &root, &parent, &children, &count) != 0 && parent != root;
                    if (children != nullptr)
                        XFree (children);
                }
            }
            XDestroyWindow (d, probe);
            XCloseDisplay (d);
        }
    }

    ~WindowManager()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }
    }
    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool running() const noexcept { return managed; }

private:
    pid_t pid = 0;
    bool managed = false;
};
