#pragma once

// What a processor's getStateInformation writes, as one block.

#include <juce_audio_processors/juce_audio_processors.h>

inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
