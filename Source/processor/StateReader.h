#pragma once

// StateReader: the one way outside bytes (a host's saved state, a preset file) become a state
// tree, and the checks of what a state may hold.
//
// State bytes are the framework's binary value-tree stream, no header, no version. readState
// parses them itself with limits and returns nothing unless they hold one complete, well-formed
// tree whose numbers are all finite and whose texts the framework keeps intact (isIntactText: the
// framework's own writer produces surrogates and forms above U+10FFFF from some file names, and
// what the plug-in writes it must read back). Bytes after the tree are ignored, as the framework's
// reader does.
// Work bound: readState reads each byte once and builds at most maxStateNodes nodes and
// maxStateValues values, at most maxStateNodeProperties properties to a node (setting one costs a
// search of the node's others) and at most maxStateNames distinct type and property names of at
// most maxStateNameBytes each (a new name goes into the framework's process-wide pool of
// identifiers). Any input, accepted or refused, costs well under 100 ms.
// Threads: every function is safe on any thread but the audio thread (they allocate) and touches
// nothing but its arguments.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

class StateReader
{
public:
    // Limits of readState: far above any real state (a few kilobytes, depth 2, about 55 nodes, at
    // most three properties to a node, a dozen distinct names of at most 20 bytes).
    static constexpr size_t maxStateBytes = 16u << 20;
    static constexpr int maxStateDepth = 32;
    static constexpr int maxStateNodes = 10000;
    static constexpr int maxStateValues = 20000;
    static constexpr int maxStateNodeProperties = 256;
    static constexpr int maxStateNames = 1024;
    static constexpr size_t maxStateNameBytes = 1024;

    // The names a state is made of: the framework's parameter children (type "PARAM", properties
    // "id" and "value") and the suffix of a link's delta property on the root ("_delta").
    static const juce::Identifier parameterType;
    static const juce::Identifier idProperty;
    static const juce::Identifier valueProperty;
    static const juce::String deltaSuffix;

    // Outside bytes to a checked tree, or nothing.
    static std::optional<juce::ValueTree> readState (const void* data, size_t sizeInBytes);

    // A tree whose numbers a state may hold: every double finite, every parameter value and link
    // delta a finite float.
    static bool isUsableState (const juce::ValueTree& tree);

    // A root property that readState gives back as it was set: a name within the limits and texts
    // the framework keeps intact, numbers as isUsableState asks.
    static bool isStorableRootProperty (const juce::Identifier& name, const juce::var& value);

    // A number the framework narrows to float when it reads it, finite and within float's range.
    static bool isFiniteFloat (const juce::var& value);
};
