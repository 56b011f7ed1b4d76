#pragma once

// HalvexTovrinGraphSecComponent: the wide display above the sections, one bar of the music from
// left to right: the dry and wet envelopes and the ducker's gain change, read from the chain's
// display queues. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinGraphSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinGraphSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinGraphSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinGraphSecComponent)
};
