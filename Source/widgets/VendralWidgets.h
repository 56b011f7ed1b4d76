#pragma once

// The knob, the fader, the choice box, the section title and the logo of the widget kit.
//
// The controls bind themselves to one parameter on construction through the framework's
// attachments and never draw themselves: VendralLookAndFeel reads their members (the manager and
// parameter ID for the value text, the caption, the arc mode). Unlike the framework's default, a
// double-click resets neither a knob nor a fader. The logo draws itself, and only under
// VendralLookAndFeel. Message thread only.

#include "../processor/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VendralRotarySlider : public juce::Slider
{
public:
    VendralRotarySlider (juce::String label, ParameterManager& manager, const juce::String& parameterID);

    ParameterManager* manager;
    juce::String label;
    juce::String parameterID;
    // The value arc grows from the top of the travel instead of from its start.
    bool fromCentre = false;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
};

class VendralVerticalSlider : public juce::Slider
{
public:
    VendralVerticalSlider (ParameterManager& manager, const juce::String& parameterID, juce::String label);

    // A drag over (height - width) pixels sweeps the whole range; never less than one pixel, so a
    // fader squeezed to nothing still drags.
    void setDragSensitivityFromSize();

    ParameterManager* manager;
    juce::String parameterID;
    juce::String label;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
};

class VendralComboBox : public juce::ComboBox
{
public:
    // Items are the parameter's choice texts with IDs from 1. For an ID the manager does not hold
    // it asserts in a debug build and is an empty box bound to nothing in a release build.
    VendralComboBox (ParameterManager& manager, const juce::String& parameterID);

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

class VendralSectionLabel : public juce::Label
{
public:
    VendralSectionLabel();
};

class VendralLogoComponent : public juce::Component
{
public:
    // 1: the picture in the left half with `text` beside it; 0: the picture alone.
    explicit VendralLogoComponent (int mode);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String text;
    std::unique_ptr<juce::Drawable> drawable;
    int mode;
};
