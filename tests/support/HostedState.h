#pragma once

// The plug-in's own state bytes inside a hosted VST3 instance's state: the framework's host wraps
// them in XML, base64-encoded under "IComponent" (followed there by the wrapper's trailer: eight
// bytes of size, eight of private data, its magic word).

#include <juce_audio_processors/juce_audio_processors.h>

inline juce::MemoryBlock pluginBytesOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return component;
}
