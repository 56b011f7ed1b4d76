#pragma once

// HalvexTovrinEditorComponent: the whole visible interface, always laid out at 1250 x 810 (the
// window scales it as one picture). Owns every control of the window as a member, installs the
// plug-in's look and feel on itself so that every child inherits it, wires the top strip (power
// switch, logos, preset bar) and the serial/parallel link button, and places every child by
// EditorLayout.
//
// The power handler runs whenever the power switch's state changes, which includes automation of
// `power`, preset loads and state restores (they reach the button through its attachment on the
// message thread): it enables or disables every child but the switch itself, and closes the
// preset browser when the power goes off (a disabled browser must not be left showing presets
// that a click could still reach). It only sets the children's own flags, so the flags a section
// sets on its controls survive power off and on. Message thread only.

#include "../presets/PresetComponent.h"
#include "../presets/PresetTriggerButton.h"
#include "../widgets/VendralButtons.h"
#include "../widgets/VendralLookAndFeel.h"
#include "../widgets/VendralWidgets.h"
#include "HalvexTovrinDelaySecComponent.h"
#include "HalvexTovrinDistortionSecComponent.h"
#include "HalvexTovrinDuckerSecComponent.h"
#include "HalvexTovrinFilterSecComponent.h"
#include "HalvexTovrinGraphSecComponent.h"
#include "HalvexTovrinInOutComponent.h"
#include "HalvexTovrinMasterSecComponent.h"
#include "HalvexTovrinReverbSecComponent.h"
#include "HalvexTovrinTopBarComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HalvexTovrinAudioProcessor;

class HalvexTovrinEditorComponent : public juce::Component
{
public:
    explicit HalvexTovrinEditorComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinEditorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Starts or stops the meters' and the graph's timers (stopped while the window is off the
    // screen; whoever starts them again repaints the content whole).
    void setLiveDisplaysRunning (bool running);

    HalvexTovrinAudioProcessor& audioProcessor;
    VendralLogoComponent pluginLogo { 1 };
    VendralLogoComponent pluginSubLogo { 0 };
    VendralLogoComponent companyLogo { 0 };
    VendralLookAndFeel lookAndFeel;
    HalvexTovrinTopBarComponent topBar;
    PresetManager& presetManager;
    PresetWindow presetWindow;
    PresetCombo presetCombo;
    PresetTriggerButton savePresetButton { PresetTriggerButton::saveIcon };
    PresetTriggerButton previousPresetButton { PresetTriggerButton::leftChevron };
    PresetTriggerButton nextPresetButton { PresetTriggerButton::rightChevron };
    WindowCloserComponent windowCloser;
    HalvexTovrinInOutComponent inputColumn;
    HalvexTovrinInOutComponent outputColumn;
    HalvexTovrinGraphSecComponent graphSection;
    HalvexTovrinDelaySecComponent delaySection;
    HalvexTovrinReverbSecComponent reverbSection;
    HalvexTovrinFilterSecComponent filterSection;
    HalvexTovrinDuckerSecComponent duckerSection;
    HalvexTovrinDistortionSecComponent distortionSection;
    HalvexTovrinMasterSecComponent masterSection;
    VendralLinkButton parallelLinkButton;
    VendralToggleButton powerButton;

private:
    void powerChanged();

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinEditorComponent)
};
