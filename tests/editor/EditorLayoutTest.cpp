#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Rect = juce::Rectangle<int>;

TEST (EditorLayout, RectanglesAtTheDesignSize)
{
    const auto c = EditorLayout::content (1250, 810);
    const std::pair<const char*, std::pair<Rect, Rect>> rows[] = {
        { "topBar", { c.topBar, Rect (0, 0, 1250, 99) } },
        { "powerButton", { c.powerButton, Rect (0, 24, 72, 51) } },
        { "presetCombo", { c.presetCombo, Rect (466, 36, 605, 27) } },
        { "presetWindow", { c.presetWindow, Rect (466, 68, 605, 300) } },
        { "windowCloser", { c.windowCloser, Rect (0, 0, 1250, 810) } },
        { "previousPresetButton", { c.previousPresetButton, Rect (469, 39, 24, 21) } },
        { "nextPresetButton", { c.nextPresetButton, Rect (1044, 39, 24, 21) } },
        { "savePresetButton", { c.savePresetButton, Rect (1011, 39, 30, 21) } },
        { "presetName", { c.presetName, Rect (501, 36, 502, 27) } },
        { "inputColumn", { c.inputColumn, Rect (10, 114, 51, 686) } },
        { "outputColumn", { c.outputColumn, Rect (1191, 114, 49, 686) } },
        { "graphSection", { c.graphSection, Rect (69, 111, 1110, 198) } },
        { "delaySection", { c.delaySection, Rect (69, 321, 271, 389) } },
        { "reverbSection", { c.reverbSection, Rect (349, 321, 270, 389) } },
        { "filterSection", { c.filterSection, Rect (629, 321, 269, 389) } },
        { "duckerSection", { c.duckerSection, Rect (909, 321, 269, 389) } },
        { "distortionSection", { c.distortionSection, Rect (69, 720, 695, 80) } },
        { "masterSection", { c.masterSection, Rect (772, 720, 407, 80) } },
        { "parallelLinkButton", { c.parallelLinkButton, Rect (326, 635, 37, 31) } },
        { "companyLogo", { c.companyLogo, Rect (1093, 0, 131, 99) } },
        { "pluginLogo", { c.pluginLogo, Rect (72, 0, 371, 99) } },
        { "pluginSubLogo", { c.pluginSubLogo, Rect (322, 36, 185, 27) } },
    };
    for (const auto& [name, pair] : rows)
        EXPECT_EQ (pair.first, pair.second) << name << ": " << pair.first.toString() << " vs " << pair.second.toString();
}

TEST (EditorLayout, NoNegativeSizeAtAnySize)
{
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> size (-50, 4000);
    for (int i = 0; i < 5000; ++i)
    {
        const int w = i < 16 ? i % 4 : size (rng), h = i < 16 ? i / 4 : size (rng);
        const auto c = EditorLayout::content (w, h);
        for (const auto& r : { c.topBar,           c.powerButton,      c.presetCombo,   c.presetWindow,      c.windowCloser,  c.previousPresetButton,
                               c.nextPresetButton, c.savePresetButton, c.inputColumn,   c.outputColumn,      c.graphSection,  c.delaySection,
                               c.reverbSection,    c.filterSection,    c.duckerSection, c.distortionSection, c.masterSection, c.parallelLinkButton,
                               c.companyLogo,      c.pluginLogo,       c.pluginSubLogo, c.presetName })
        {
            ASSERT_GE (r.getWidth(), 0) << w << " x " << h;
            ASSERT_GE (r.getHeight(), 0) << w << " x " << h;
        }
    }
}
} // namespace
