#pragma once

// HalvexTovrinReverbSecComponent: the Reverb section: type, time, size, damping, diffusion and the beat reset. A plain component that the editor content builds with the
// processor and places; it owns its controls, binds them to their parameters and lays them out
// proportionally inside its bounds. Not opaque; draws nothing itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinReverbSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinReverbSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinReverbSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinReverbSecComponent)
};
