#pragma once

// A VST3 bundle loaded the way a host loads it, through the framework's own VST3 hosting, without
// a test framework (the benchmarks use it too). For executables that link the hosting variant of
// the library, which also gives them HT_VST3_BINARY_DIR (the folder of the built module binary).

#include <juce_audio_processors/juce_audio_processors.h>

// The bundle folder two levels above the module binary: hosts are given the bundle, not the .so.
inline juce::String builtPluginBundle() { return juce::File (HT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName(); }

// A new instance of the one plug-in a bundle declares, or null with `error` saying why.
inline std::unique_ptr<juce::AudioPluginInstance> loadPluginBundle (const juce::String& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.size() != 1)
    {
        error = juce::String (types.size()) + " plug-ins in " + bundle;
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}
