#pragma once

// What the six sections share: their accent colours, how each kind of widget is coloured from its
// section's accent, the title and caption styles, the embedded icons, the dark plate some buttons
// sit on, and the enable rule that a section's own on/off button applies to its other children.
// Every function runs once per widget in a section's constructor (the plate in paint). Message
// thread only.

#include "../widgets/Palette.h"
#include "../widgets/VendralButtons.h"
#include "../widgets/VendralWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace SectionStyle
{
// The corner size of the plate under the feedback-link and dry-lock buttons (its colour is
// Palette::plate).
constexpr float plateCorner = 4.0f;

// Icon, round and slope buttons: their on colour is the accent.
void colourTick (juce::ToggleButton&, juce::Colour accent);
// The delay units' power-glyph switches: the off body and the accent.
void colourSwitch (juce::ToggleButton&, juce::Colour accent);
// Selectors: outline and text in the accent.
void colourSelector (juce::ComboBox&, juce::Colour accent);
// Knobs: the track in the accent at half alpha, the value arc in the accent.
void colourKnob (juce::Slider&, juce::Colour accent);

// The section's name, centred, transparent to the mouse.
void setUpTitle (VendralSectionLabel&, const juce::String& name);
// A centred caption, transparent to the mouse, in the given font (Inter Light 12 unless a section
// says otherwise).
void setUpCaption (juce::Label&, const juce::String& text);
void setUpCaption (juce::Label&, const juce::String& text, const juce::Font&);

// An embedded SVG as a drawable; null when it does not parse.
std::unique_ptr<juce::Drawable> icon (const char* data, int size);

// The dark rounded plate under `button`, 2 px larger on every side.
void paintPlate (juce::Graphics&, juce::Rectangle<int> buttonBounds);

// Adds the section's title, centred and transparent to the mouse.
void addTitle (juce::Component& section, VendralSectionLabel&, const juce::String& name);
// Gives the section's on/off button its icon and accent, adds it and installs `onChange` as its
// state-change handler (the section's enable rule), which then runs on every change of the
// button's state: clicks, automation, preset loads and state restores.
void addActiveButton (juce::Component& section, VendralIconButton&, const char* svg, int svgSize, juce::Colour accent,
                      std::function<void()> onChange);
// Colours and adds knobs, in order.
void addKnobs (juce::Component& section, std::initializer_list<VendralRotarySlider*>, juce::Colour accent);

// The enable rule: every child of `section` but `except` enabled exactly when `on`. Works on a
// copy of the child list, so a handler that changes the children cannot upset it.
void enableChildrenExcept (juce::Component& section, const juce::Component& except, bool on);
} // namespace SectionStyle
