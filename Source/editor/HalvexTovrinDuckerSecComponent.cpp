#include "HalvexTovrinDuckerSecComponent.h"

#include "../processor/PluginProcessor.h"

HalvexTovrinDuckerSecComponent::HalvexTovrinDuckerSecComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinDuckerSecComponent::~HalvexTovrinDuckerSecComponent() = default;

void HalvexTovrinDuckerSecComponent::paint (juce::Graphics&) {}

void HalvexTovrinDuckerSecComponent::resized() {}
