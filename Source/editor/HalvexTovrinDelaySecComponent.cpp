#include "HalvexTovrinDelaySecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinDelaySecComponent::HalvexTovrinDelaySecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinDelaySecComponent::~HalvexTovrinDelaySecComponent() = default;

void HalvexTovrinDelaySecComponent::paint (juce::Graphics&) {}

void HalvexTovrinDelaySecComponent::resized() {}
