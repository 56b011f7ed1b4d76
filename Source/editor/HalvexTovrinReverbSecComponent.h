#pragma once

// HalvexTovrinReverbSecComponent: the Reverb section: its on/off icon, the reset button, the
// algorithm selector ("HALL", "PLATE", "SPRING") and the time, damping, diffusion, size and gain
// knobs.
//
// Built by the content with the processor; owns its controls, each bound to its parameter, and
// lays them out by SectionLayout::reverb. The active button's state-change handler (so also
// automation, preset loads and state restores) enables or disables every other child; it sets
// only the children's own flags. Draws nothing itself. Message thread only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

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
    VendralSectionLabel title;
    VendralIconButton activeButton;
    VendralResetButton resetButton;
    juce::Label resetCaption;
    VendralRotarySlider timeKnob;
    VendralRotarySlider dampingKnob;
    VendralRotarySlider diffusionKnob;
    VendralRotarySlider sizeKnob;
    VendralRotarySlider gainKnob;
    VendralComboBox typeSelector;
    juce::Label typeCaption;

private:
    void activeChanged();

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinReverbSecComponent)
};
