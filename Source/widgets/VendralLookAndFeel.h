#pragma once

// VendralLookAndFeel: how the editor looks. Draws every toggle button (by its widget-kit class:
// power glyph, icon, round button, link glyph; the framework's own toggle button as the base draws
// it), knob, fader, combo box and popup menu, and the preset browser's box, panel and rows through
// the four preset drawing interfaces. It keeps no state and sets no colours: everything is read
// from the control (colours, state, widget members) and from the embedded images and fonts; the
// images come from the framework's image cache, so none is decoded twice, and an image that does
// not decode is skipped while the rest of the control is drawn. The geometry that has numbers worth
// checking is in small static functions. Message thread only, inside paint calls.

#include "../presets/PresetComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ParameterManager;

class VendralLookAndFeel : public juce::LookAndFeel_V4,
                           public PresetCombo::LookAndFeelMethods,
                           public PresetWindow::LookAndFeelMethods,
                           public PresetWindow::PresetModel::PresetListComp::LookAndFeelMethods,
                           public PresetWindow::CategoryModel::LookAndFeelMethods
{
public:
    VendralLookAndFeel();
    ~VendralLookAndFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    void drawPresetCombo (juce::Graphics&, PresetCombo&, const juce::String& name, juce::Rectangle<int> area) override;
    // The preset box as drawPresetCombo draws it: its ground over `area`, and `name` fitted into
    // `nameArea` (in the same coordinates), faded when the box is not `enabled`.
    static void drawPresetBox (juce::Graphics&, const juce::String& name, juce::Rectangle<int> area, juce::Rectangle<int> nameArea, bool enabled);
    void drawPresetWindow (juce::Graphics&, PresetWindow&, juce::Rectangle<int> whole, juce::Rectangle<int> categoryArea,
                           juce::Rectangle<int> presetArea) override;
    void drawPresetWindowItem (juce::Graphics&, PresetWindow::PresetModel::PresetListComp&, juce::Rectangle<int> area, bool selected,
                               const juce::String& name) override;
    void drawCategoryItem (juce::Graphics&, juce::Rectangle<int> area, bool selected, const juce::String& name) override;

    // What drawToggleButton draws for each kind of the widget kit's buttons. Each reads only the
    // button's size, state and colours (the icon button also its icon), so any toggle button can be
    // drawn as one of them; the reset and filter-slope buttons are drawRoundButton with the
    // embedded round face.
    static void drawPowerButton (juce::Graphics&, juce::ToggleButton&);
    static void drawIconButton (juce::Graphics&, juce::ToggleButton&, const juce::Drawable* icon);
    static void drawRoundButton (juce::Graphics&, juce::ToggleButton&, const juce::Image& face);
    void drawLinkButton (juce::Graphics&, juce::ToggleButton&, bool, bool);

    // A knob as drawRotarySlider draws a VendralRotarySlider: track, `face`, value arc (from the
    // top centre when `fromCentre`) and `caption` under it, in the slider's colours and state.
    static void drawKnob (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle, juce::Slider&,
                          bool fromCentre, const juce::String& caption, const juce::Image& face);
    // A fader as drawLinearSlider draws it: track, thumb on `thumbFace`, and `caption` (none when
    // empty) under it.
    static void drawFader (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle, juce::Slider&,
                           const juce::String& caption, const juce::Image& thumbFace);

    // The combo box's outline and face image (skipped when it is not valid).
    static void drawComboBoxFace (juce::Graphics&, int width, int height, juce::ComboBox&, const juce::Image& face);

    // The caption a hovered knob or fader shows: its parameter's value text with the record's unit
    // label (the plain number when the record has no text function). For a control without a
    // manager or with an ID the manager does not hold: an assertion in a debug build and
    // `fallback` (the control's own label) in a release build, never a throw.
    static juce::String valueText (const ParameterManager* manager, const juce::String& parameterID, double value, const juce::String& fallback);

    // Geometry.
    // The square a power glyph or round button of w x h sits in: w and h less `margin` on each
    // side (never negative), centred.
    static juce::Rectangle<float> glyphSquare (int width, int height, float margin);
    // The box the combo face is drawn in, for an image of imageW x imageH (the whole inner area
    // when the image is empty).
    static juce::Rectangle<float> comboBoxFaceBox (int width, int height, int imageW, int imageH);
    // The link glyph (two bars in a circle) in its design box, whose drawn bounds run 1 to 29.
    static juce::Path linkGlyph();
    // A closed circle of four cubic curves (control distance 0.55 r), as the power glyph uses.
    static juce::Path circlePath (juce::Point<float> centre, float radius);
};
