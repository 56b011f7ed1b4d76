#pragma once

// The built VST3 bundle as a host meets it, found and loaded through the framework's own VST3
// hosting: for the test executables that link the hosting variant of the library, which also
// gives them HT_VST3_BINARY_DIR (the folder of the module binary).

#include "support/PluginBundle.h"

#include <gtest/gtest.h>

// What the bundle declares to a host (through `format`, the one that then creates the plug-in).
inline juce::OwnedArray<juce::PluginDescription> describeBuiltPlugin (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtPluginBundle());
    return types;
}

// A new instance of the built plug-in, or null; the test fails unless the bundle declares exactly
// one plug-in and the framework creates it without an error.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 48000.0, int blockSize = 256)
{
    juce::String error;
    auto instance = loadPluginBundle (builtPluginBundle(), sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
