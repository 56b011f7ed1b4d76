#pragma once

// HalvexTovrinDelaySecComponent: the Delay section: the two tempo-synchronised delay units (each
// with its on/off switch, note-value selector, feedback knob and "Time" caption), the section's
// on/off icon, the reset button, damping, the feedback link and the gain.
//
// The content builds it with the processor and places it; it owns its controls, each bound to its
// parameter through its own attachment, and lays them out by SectionLayout::delay. The enable
// rule runs from state-change handlers, so it follows clicks, automation, preset loads and state
// restores alike: the active button enables or disables every other child, and a unit's three
// controls are enabled only while both the section and that unit are on. It sets only the
// children's own flags; the window's power switch disables the section itself. Draws the dark
// plate under the link button. Message thread only.

#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinDelaySecComponent : public juce::Component
{
public:
    explicit HalvexTovrinDelaySecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinDelaySecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    HalvexTovrinAudioProcessor& processor;
    VendralSectionLabel title;
    VendralIconButton activeButton;
    VendralResetButton resetButton;
    juce::Label resetCaption;
    VendralToggleButton unitOneSwitch;
    VendralComboBox unitOneTime;
    VendralRotarySlider unitOneFeedback;
    juce::Label unitOneTimeCaption;
    VendralToggleButton unitTwoSwitch;
    VendralComboBox unitTwoTime;
    VendralRotarySlider unitTwoFeedback;
    juce::Label unitTwoTimeCaption;
    VendralRotarySlider dampingKnob;
    VendralIconButton feedbackLinkButton;
    VendralRotarySlider gainKnob;

private:
    void activeChanged();
    void unitChanged (const VendralToggleButton& unitSwitch, juce::Component& time, juce::Component& feedback, juce::Component& caption);
    void unitOneChanged();
    void unitTwoChanged();

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinDelaySecComponent)
};
