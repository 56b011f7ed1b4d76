#pragma once

// What the six sections share: how each kind of widget is coloured from its section's accent (the
// accents are in Palette), the title and caption styles, the embedded icons, the dark plate some
// buttons sit on, the enable rule that a section's own on/off button applies to its other
// children, and one call per kind of child that styles it and adds it, so that a constructor is
// the list of its children in the order they are added. Every function runs once per widget in a
// constructor (the plate in paint). Message thread only.

#include "../style/Palette.h"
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
// Power-glyph switches (the delay units', the window's power switch): the off body and the accent.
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

// An embedded SVG (an icon or a logo) as a drawable; null when it does not parse.
std::unique_ptr<juce::Drawable> icon (const char* data, int size);

// The dark rounded plate under `button`, 2 px larger on every side.
void paintPlate (juce::Graphics&, juce::Rectangle<int> buttonBounds);

// Each of these styles one child as above and adds it to the section.
void addTitle (juce::Component& section, VendralSectionLabel&, const juce::String& name);
void addCaption (juce::Component& section, juce::Label&, const juce::String& text);
void addCaption (juce::Component& section, juce::Label&, const juce::String& text, const juce::Font&);
void addSelector (juce::Component& section, VendralComboBox&, juce::Colour accent);
// A round, icon or slope button.
void addTick (juce::Component& section, juce::ToggleButton&, juce::Colour accent);
// An icon button that is not the section's on/off button: its icon, its accent.
void addIcon (juce::Component& section, VendralIconButton&, const char* svg, int svgSize, juce::Colour accent);
// A delay unit's switch, whose state-change handler `onChange` is installed and run at once,
// before the children added after it exist as children.
void addSwitch (juce::Component& section, VendralToggleButton&, juce::Colour accent, std::function<void()> onChange);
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
