#pragma once

// Where every child of the editor's content sits, as a pure function of the content's size.
//
// The window always lays the content out at 1250 x 810 and scales it as one picture, but the
// rectangles are proportions of the size they are given, so the same numbers place the
// components, draw the background art and drive the layout tests. Products are taken in single or
// double precision exactly as the formulas below write them and truncated toward zero; no width or
// height is ever negative. Plain arithmetic: safe on any thread, allocates nothing.

#include <juce_graphics/juce_graphics.h>

namespace EditorLayout
{
// The size the content is always laid out at.
constexpr int designWidth = 1250;
constexpr int designHeight = 810;

struct Content
{
    // Rows and columns the rectangles below are made from.
    int topH = 0, restH = 0, leftW = 0, rightW = 0, midW = 0, graphH = 0, sectionsH = 0, bottomH = 0;

    juce::Rectangle<int> topBar, powerButton, presetCombo, presetWindow, windowCloser;
    juce::Rectangle<int> previousPresetButton, nextPresetButton, savePresetButton;
    // Where the current preset's name is written: the part of the preset box between the previous
    // button and the save button, less a small gap on each side.
    juce::Rectangle<int> presetName;
    juce::Rectangle<int> inputColumn, outputColumn, graphSection;
    juce::Rectangle<int> delaySection, reverbSection, filterSection, duckerSection;
    juce::Rectangle<int> distortionSection, masterSection, parallelLinkButton;
    juce::Rectangle<int> companyLogo, pluginLogo, pluginSubLogo;
};

Content content (int width, int height) noexcept;
} // namespace EditorLayout
