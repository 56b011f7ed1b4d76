#pragma once

// HalvexTovrinDistortionSecComponent: the Distortion section: the clipper and its routing. A plain component that the editor content builds with the
// processor and places; it owns its controls, binds them to their parameters and lays them out
// proportionally inside its bounds. Not opaque; draws nothing itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinDistortionSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinDistortionSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinDistortionSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinDistortionSecComponent)
};
