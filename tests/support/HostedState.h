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

// The plug-in's state tree inside the hosted state (a restore does not need the wrapper's trailer).
inline juce::ValueTree pluginTreeOf (juce::AudioPluginInstance& plugin)
{
    const auto bytes = pluginBytesOf (plugin);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

inline double storedScale (juce::AudioPluginInstance& plugin) { return (double) pluginTreeOf (plugin).getProperty ("scale_fac_id", -1.0); }

// Sets a root property of the plug-in's state (such as "scale_fac_id") through a state restore,
// the way a host reopening a project does. False when the hosted state cannot be read.
inline bool setHostedProperty (juce::AudioPluginInstance& plugin, const juce::Identifier& name, const juce::var& value)
{
    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    auto tree = pluginTreeOf (plugin);
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr || ! tree.isValid())
        return false;
    tree.setProperty (name, value, nullptr);
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (bytes.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*xml, restored);
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
    return true;
}
