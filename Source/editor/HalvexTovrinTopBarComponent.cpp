/*
 * Keeps a reference to the processor, which must outlive it, and leaves painting and layout empty.
 */
#include "HalvexTovrinTopBarComponent.h"

HalvexTovrinTopBarComponent::HalvexTovrinTopBarComponent (HalvexTovrinAudioProcessor& p) : processor (p) {}

HalvexTovrinTopBarComponent::~HalvexTovrinTopBarComponent() = default;

void HalvexTovrinTopBarComponent::paint (juce::Graphics&) {}

void HalvexTovrinTopBarComponent::resized() {}
