#pragma once

// HalvexTovrinFilterSecComponent: the Filter section: the high-pass and low-pass filters with their slopes. A plain component that the editor content builds with the
// processor and places; it owns its controls, binds them to their parameters and lays them out
// proportionally inside its bounds. Not opaque; draws nothing itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinFilterSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinFilterSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinFilterSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinFilterSecComponent)
};
