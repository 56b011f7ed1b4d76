#include "HalvexTovrinReverbSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinReverbSecComponent::HalvexTovrinReverbSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinReverbSecComponent::~HalvexTovrinReverbSecComponent() = default;

void HalvexTovrinReverbSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinReverbSecComponent::resized() {}
