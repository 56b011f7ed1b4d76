// Entry point of the tests that open real windows (run under Xvfb).
#include <gtest/gtest.h>

// Last: it brings X's macros (None, Bool, Status), which would break the header above.
#include "support/WindowProgram.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const WindowProgram program;
    if (! program.ok())
        return 1;
    return RUN_ALL_TESTS();
}
