#pragma once

// HalvexTovrinInOutComponent: one level column at a side of the content: the stereo peak meter of
// one of the chain's meters (0 input, 1 output) with the gain fader of one parameter over it,
// captioned "IN" for meter 0 and "OUT" otherwise. The column is opaque; the fader moves relative
// to where a drag starts (a press never jumps it to the pointer), and a drag over its height minus
// its width sweeps the whole range. Message thread only.

#include "../widgets/VendralPeakMeter.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinInOutComponent : public juce::Component
{
public:
    HalvexTovrinInOutComponent (HalvexTovrinAudioProcessor& processor, const juce::String& parameterID, int index);
    ~HalvexTovrinInOutComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Layout
    {
        juce::Rectangle<int> meter, fader;
    };
    // Meter and fader for a column of W x H: the bottom twentieth holds the fader's caption.
    static Layout layout (int width, int height) noexcept;

    static const juce::Colour background; // "ff373942"
    // The meter's and the fader's colours.
    static void colourMeter (VendralPeakMeter&);
    static void colourFader (juce::Slider&);

    HalvexTovrinAudioProcessor& processor;
    const juce::String parameterID;
    const int index;
    VendralPeakMeter meter;
    VendralVerticalSlider fader;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinInOutComponent)
};
