#include "HalvexTovrinMasterSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinMasterSecComponent::HalvexTovrinMasterSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinMasterSecComponent::~HalvexTovrinMasterSecComponent() = default;

void HalvexTovrinMasterSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinMasterSecComponent::resized() {}
