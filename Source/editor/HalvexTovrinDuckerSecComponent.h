#pragma once

// HalvexTovrinDuckerSecComponent: the Ducker section: its on/off icon, the "Fixed" button in the
// title strip (on: keyed by the internal pulse on every quarter note; off: by the high-passed dry
// input), and the key filter's low-cut, threshold, release, ratio and mix knobs.
//
// Built by the content with the processor; owns its controls, each bound to its parameter, and
// lays them out by SectionLayout::ducker. The active button's state-change handler enables or
// disables every other child, setting only their own flags. Draws nothing itself. Message thread
// only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinDuckerSecComponent : public juce::Component
{
public:
    explicit HalvexTovrinDuckerSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinDuckerSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;
    VendralSectionLabel title;
    VendralIconButton activeButton;
    VendralResetButton fixedButton;
    juce::Label fixedCaption;
    VendralRotarySlider lowCutKnob;
    VendralRotarySlider thresholdKnob;
    VendralRotarySlider releaseKnob;
    VendralRotarySlider ratioKnob;
    VendralRotarySlider mixKnob;

private:
    void activeChanged();

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinDuckerSecComponent)
};
