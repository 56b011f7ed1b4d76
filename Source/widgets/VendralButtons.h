#pragma once

// The toggle-button family of the widget kit. Each bound button attaches itself to one parameter
// on construction; none draws itself: VendralLookAndFeel recognises the class and draws the power
// glyph, the icon, the round button or the link glyph. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The power glyph: the editor's power switch and the delay units' switches.
class VendralToggleButton : public juce::ToggleButton
{
public:
    VendralToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;
};

// A round button with a centre dot: the sections' round on/off switches.
class VendralResetButton : public juce::ToggleButton
{
public:
    VendralResetButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;
};

// An icon recoloured by the button's state; draws nothing until `icon` is given.
class VendralIconButton : public juce::ToggleButton
{
public:
    VendralIconButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;
    std::unique_ptr<juce::Drawable> icon;
};

// The link glyph on a dark disc: the editor's serial/parallel switch.
class VendralLinkButton : public juce::ToggleButton
{
public:
    VendralLinkButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;
};

// Drawn like VendralResetButton but bound to nothing: its owner drives it.
class VendralFilterButton : public juce::ToggleButton
{
public:
    VendralFilterButton();
};
