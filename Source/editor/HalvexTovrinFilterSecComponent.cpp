#include "HalvexTovrinFilterSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinFilterSecComponent::HalvexTovrinFilterSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinFilterSecComponent::~HalvexTovrinFilterSecComponent() = default;

void HalvexTovrinFilterSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinFilterSecComponent::resized() {}
