#include "VendralWidgets.h"

#include "Stylesheet.h"
#include "VendralLookAndFeel.h"

#include <algorithm>

VendralRotarySlider::VendralRotarySlider (juce::String captionText, ParameterManager& parameterManager, const juce::String& id)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), manager (&parameterManager),
      label (std::move (captionText)), parameterID (id), attachment (*parameterManager.apvts, id, *this)
{
    // The attachment switches on a double-click reset; the knobs have none.
    setDoubleClickReturnValue (false, getDoubleClickReturnValue());
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
}

VendralVerticalSlider::VendralVerticalSlider (ParameterManager& parameterManager, const juce::String& id, juce::String captionText)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), manager (&parameterManager), parameterID (id),
      label (std::move (captionText)), attachment (*parameterManager.apvts, id, *this)
{
    // Like the knobs: a stray double-click must not jump a gain to its default.
    setDoubleClickReturnValue (false, getDoubleClickReturnValue());
}

void VendralVerticalSlider::setDragSensitivityFromSize() { setMouseDragSensitivity (std::max (1, getHeight() - getWidth())); }

VendralComboBox::VendralComboBox (ParameterManager& manager, const juce::String& parameterID) : juce::ComboBox (juce::String())
{
    // An ID the manager does not hold is a programming error: loud in a debug build, an empty box
    // bound to nothing in a release build (never a throw out of an editor's constructor).
    const auto record = manager.paramMap.find (parameterID);
    jassert (record != manager.paramMap.end());
    if (record != manager.paramMap.end())
    {
        int itemId = 1;
        for (const auto& choice : record->second.choices)
            addItem (choice, itemId++);
    }

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (*manager.apvts, parameterID, *this);
}

VendralSectionLabel::VendralSectionLabel() : juce::Label (juce::String(), juce::String()) { setFont (Stylesheet::InterBold().withHeight (28.0f)); }

VendralLogoComponent::VendralLogoComponent (int logoMode) : text ("Tovrin"), mode (logoMode) {}

void VendralLogoComponent::paint (juce::Graphics& g)
{
    if (dynamic_cast<VendralLookAndFeel*> (&getLookAndFeel()) == nullptr || drawable == nullptr)
        return;

    auto white = drawable->createCopy();
    white->replaceColour (juce::Colours::black, juce::Colours::white);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (mode != 0)
    {
        white->drawWithin (g, { 0.0f, 0.0f, w / 2.0f, h }, juce::RectanglePlacement::centred, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (Stylesheet::InterLightItalic().withPointHeight (36.0f));
        g.drawText (text, juce::Rectangle<float> (w / 2.0f + 7.0f, 0.0f, w / 2.0f, h), juce::Justification::centredLeft, true);
    }
    else
    {
        const auto side = std::max (std::min (w, h), 0.0f);
        white->drawWithin (g, juce::Rectangle<float> (side, side).withCentre ({ w / 2.0f, h / 2.0f }), juce::RectanglePlacement::centred, 1.0f);
    }
}

void VendralLogoComponent::resized() {}
