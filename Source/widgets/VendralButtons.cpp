/*
 * Binds each parameter-backed button by handing its attachment the state, the ID and the button
 * itself. As a member of the derived class, the attachment is destroyed before the ToggleButton
 * base it refers to.
 */
#include "VendralButtons.h"

VendralToggleButton::VendralToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : attachment (state, parameterID, *this)
{
}

VendralResetButton::VendralResetButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : attachment (state, parameterID, *this)
{
}

VendralIconButton::VendralIconButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : attachment (state, parameterID, *this)
{
}

VendralLinkButton::VendralLinkButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : attachment (state, parameterID, *this)
{
}

VendralFilterButton::VendralFilterButton() = default;
