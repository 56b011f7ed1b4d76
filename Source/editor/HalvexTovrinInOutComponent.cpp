#include "HalvexTovrinInOutComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinInOutComponent::HalvexTovrinInOutComponent (HalvexTovrinAudioProcessor& p, const juce::String& id, int meterIndex)
    : processor (p), parameterID (id), index (meterIndex)
{
}

HalvexTovrinInOutComponent::~HalvexTovrinInOutComponent() = default;

void HalvexTovrinInOutComponent::paint (juce::Graphics&) {}

void HalvexTovrinInOutComponent::resized() {}
