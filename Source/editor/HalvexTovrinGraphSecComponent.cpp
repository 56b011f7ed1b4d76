#include "HalvexTovrinGraphSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinGraphSecComponent::HalvexTovrinGraphSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinGraphSecComponent::~HalvexTovrinGraphSecComponent() = default;

void HalvexTovrinGraphSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinGraphSecComponent::resized() {}
