#pragma once

// The small buttons of the preset bar: previous (left chevron), next (right chevron) and save-as
// (the save icon). They draw themselves; what a click does is wired by the editor. The chevron
// geometry is a free function so that a test can check it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PresetTriggerButton : public juce::Button
{
public:
    enum Style
    {
        leftChevron = 0,
        rightChevron = 1,
        saveIcon = 2
    };

    explicit PresetTriggerButton (Style style);
    ~PresetTriggerButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The chevron of a style-0 or style-1 button of the given size; empty for saveIcon.
    static juce::Path chevronPath (Style style, int width, int height);

    Style style;
    std::unique_ptr<juce::Drawable> icon;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetTriggerButton)
};
