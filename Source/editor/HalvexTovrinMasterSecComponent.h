#pragma once

// HalvexTovrinMasterSecComponent: the Master section: mix, width, dry lock, wet solo and the limiter. A plain component that the editor content builds with the
// processor and places; it owns its controls, binds them to their parameters and lays them out
// proportionally inside its bounds. Not opaque; draws nothing itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinMasterSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinMasterSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinMasterSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinMasterSecComponent)
};
