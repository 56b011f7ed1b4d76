#pragma once

// The three embedded Inter faces every control, label and the look and feel draw with.
//
// Each is built once for the whole program, on its first use (never during static
// initialisation, so a host scanning plug-ins pays nothing for them), and lives until the module is
// unloaded. The fonts have the framework's default height; callers copy them and set their own
// (withPointHeight / withHeight). Safe to call from any thread.

#include <juce_graphics/juce_graphics.h>

namespace Stylesheet
{
const juce::Font& InterLight();
const juce::Font& InterLightItalic();
const juce::Font& InterBold();
} // namespace Stylesheet
