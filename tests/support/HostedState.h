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

// The hosted state with its component state (the bytes the plug-in's wrapper reads, its trailer
// included) replaced by `component`; empty when the hosted state cannot be read.
inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hosted, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    auto* element = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (element == nullptr)
        return {};
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock replaced;
    juce::AudioProcessor::copyXmlToBinary (*xml, replaced);
    return replaced;
}

// Restores the hosted plug-in's own state with `tree` as the host's project holds it: behind the
// other parts of the host's state, and with no wrapper's trailer (a restore does not need it).
// False when the hosted state cannot be read.
inline bool setHostedTree (juce::AudioPluginInstance& plugin, const juce::ValueTree& tree)
{
    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    const auto restored = withComponentState (hosted, bytes.getMemoryBlock());
    if (restored.isEmpty())
        return false;
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
    return true;
}

// Sets a root property of the plug-in's state (such as "scale_fac_id") through a state restore,
// the way a host reopening a project does. False when the hosted state cannot be read.
inline bool setHostedProperty (juce::AudioPluginInstance& plugin, const juce::Identifier& name, const juce::var& value)
{
    auto tree = pluginTreeOf (plugin);
    if (! tree.isValid())
        return false;
    tree.setProperty (name, value, nullptr);
    return setHostedTree (plugin, tree);
}
