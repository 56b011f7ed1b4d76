/*
 * Applies colours, text and icons to widgets that the caller owns, then attaches them to a section
 * component. The colour and set-up functions only change a widget; the add functions call them
 * first and then addAndMakeVisible, so a child already has its look when it appears. JUCE puts
 * later children in front, so the order of calls is also the stacking order. The module keeps no
 * state of its own.
 */
#include "SectionStyle.h"

#include "../widgets/Stylesheet.h"
#include "SectionLayout.h"

namespace SectionStyle
{
void colourTick (juce::ToggleButton& button, juce::Colour accent) { button.setColour (juce::ToggleButton::tickColourId, accent); }

void colourSwitch (juce::ToggleButton& button, juce::Colour accent)
{
    button.setColour (juce::ToggleButton::textColourId, Palette::switchBody);
    colourTick (button, accent);
}

void colourSelector (juce::ComboBox& box, juce::Colour accent) { box.setColour (juce::ComboBox::outlineColourId, accent); }

void colourKnob (juce::Slider& knob, juce::Colour accent)
{
    // The alpha replaces the accent's own instead of scaling it: 0x80 is 128 of 255, about 0.5.
    // The cast selects the 8-bit overload of withAlpha, since a plain int would be ambiguous with
    // the float one.
    knob.setColour (juce::Slider::backgroundColourId, accent.withAlpha ((juce::uint8) 0x80));
    knob.setColour (juce::Slider::rotarySliderFillColourId, accent);
}

void setUpTitle (VendralSectionLabel& title, const juce::String& name)
{
    title.setText (name, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setInterceptsMouseClicks (false, false);
}

void setUpCaption (juce::Label& label, const juce::String& text) { setUpCaption (label, text, Stylesheet::InterLight().withPointHeight (12.0f)); }

void setUpCaption (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::Drawable> icon (const char* data, int size) { return juce::Drawable::createFromImageData (data, (size_t) size); }

// Call it from the section's own paint, which JUCE runs before it paints the children, so the
// plate ends up behind the button. The bounds are in the section's coordinates.
void paintPlate (juce::Graphics& g, juce::Rectangle<int> buttonBounds)
{
    g.setColour (Palette::plate);
    g.fillRoundedRectangle (SectionLayout::plateAround (buttonBounds).toFloat(), plateCorner);
}

void addTitle (juce::Component& section, VendralSectionLabel& title, const juce::String& name)
{
    setUpTitle (title, name);
    section.addAndMakeVisible (title);
}

void addCaption (juce::Component& section, juce::Label& label, const juce::String& text)
{
    setUpCaption (label, text);
    section.addAndMakeVisible (label);
}

void addCaption (juce::Component& section, juce::Label& label, const juce::String& text, const juce::Font& font)
{
    setUpCaption (label, text, font);
    section.addAndMakeVisible (label);
}

void addSelector (juce::Component& section, VendralComboBox& box, juce::Colour accent)
{
    colourSelector (box, accent);
    section.addAndMakeVisible (box);
}

void addTick (juce::Component& section, juce::ToggleButton& button, juce::Colour accent)
{
    colourTick (button, accent);
    section.addAndMakeVisible (button);
}

void addIcon (juce::Component& section, VendralIconButton& button, const char* svg, int svgSize, juce::Colour accent)
{
    button.icon = icon (svg, svgSize);
    addTick (section, button, accent);
}

void addSwitch (juce::Component& section, VendralToggleButton& button, juce::Colour accent, std::function<void()> onChange)
{
    colourSwitch (button, accent);
    section.addAndMakeVisible (button);
    button.onStateChange = std::move (onChange);
    // Assigning a handler does not fire it, so this call applies the button's initial state. It
    // needs a non-empty onChange, because calling an empty std::function throws.
    button.onStateChange();
}

void addActiveButton (juce::Component& section, VendralIconButton& button, const char* svg, int svgSize, juce::Colour accent,
                      std::function<void()> onChange)
{
    addIcon (section, button, svg, svgSize, accent);
    // Unlike addSwitch, this does not run the handler: enableChildrenExcept reaches only the
    // children present when it is called.
    button.onStateChange = std::move (onChange);
}

void addKnobs (juce::Component& section, std::initializer_list<VendralRotarySlider*> knobs, juce::Colour accent)
{
    // Each pointer is dereferenced, so none may be null.
    for (auto* knob : knobs)
    {
        colourKnob (*knob, accent);
        section.addAndMakeVisible (knob);
    }
}

void enableChildrenExcept (juce::Component& section, const juce::Component& except, bool on)
{
    // Direct children are enough, as a JUCE component counts as enabled only while its parents are
    // too. The exemption compares addresses.
    for (auto* child : juce::Array<juce::Component*> (section.getChildren()))
        if (child != &except)
            child->setEnabled (on);
}
} // namespace SectionStyle
