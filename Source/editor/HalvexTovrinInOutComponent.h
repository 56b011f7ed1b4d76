#pragma once

// HalvexTovrinInOutComponent: one level column at a side of the content: the stereo peak meter of
// one of the chain's meters (0 input, 1 output) with the gain fader of one parameter over it,
// captioned "IN" for meter 0 and "OUT" otherwise. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinInOutComponent : public juce::Component
{
public:
    HalvexTovrinInOutComponent (HalvexTovrinAudioProcessor& processor, const juce::String& parameterID, int index);
    ~HalvexTovrinInOutComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;
    const juce::String parameterID;
    const int index;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinInOutComponent)
};
