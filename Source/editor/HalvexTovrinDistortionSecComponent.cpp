#include "HalvexTovrinDistortionSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinDistortionSecComponent::HalvexTovrinDistortionSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinDistortionSecComponent::~HalvexTovrinDistortionSecComponent() = default;

void HalvexTovrinDistortionSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinDistortionSecComponent::resized() {}
