#pragma once

// HalvexTovrinMasterSecComponent: the Master strip along the bottom: the width and dry/wet knobs,
// the dry-lock button on its dark plate, and the round "Solo" (wet solo) and "Limiter" buttons.
//
// Built by the content with the processor; owns its controls, each bound to its parameter, and
// lays them out by SectionLayout::master. It has no on/off button and no enable rule of its own:
// only the window's power switch greys it. Draws the plate under the dry-lock button. Message
// thread only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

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
    VendralSectionLabel title;
    VendralRotarySlider widthKnob;
    VendralRotarySlider mixKnob;
    VendralIconButton dryLockButton;
    VendralResetButton wetSoloButton;
    juce::Label wetSoloCaption;
    VendralResetButton limiterButton;
    juce::Label limiterCaption;

private:
    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinMasterSecComponent)
};
