#pragma once

// HalvexTovrinTopBarComponent: an empty, transparent container under the top strip of the content
// (power switch, logos and preset bar lie above it). No children, draws and lays out nothing.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinTopBarComponent : public juce::Component
{
public:
    explicit HalvexTovrinTopBarComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinTopBarComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinTopBarComponent)
};
