/*
 * Checks the rectangles that EditorLayout::content computes from a width and a height: at 1250 x
 * 810 they must equal the tests' own table, and at 5000 other sizes, negative ones included, no
 * width or height may fall below zero.
 */
#include "editor/EditorLayout.h"
#include "editor/ContentTable.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Rect = juce::Rectangle<int>;

TEST (EditorLayout, RectanglesAtTheDesignSize)
{
    const auto c = EditorLayout::content (1250, 810);
    // Each entry's place is a pointer to a member of the layout, so a row pairs one rectangle with
    // its expected bounds.
    for (const auto& child : contenttable::children())
        EXPECT_EQ (c.*child.place, child.bounds) << child.name << ": " << (c.*child.place).toString() << " vs " << child.bounds.toString();
    EXPECT_EQ (c.presetName, contenttable::presetName) << c.presetName.toString();
}

TEST (EditorLayout, NoNegativeSizeAtAnySize)
{
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> size (-50, 4000);
    for (int i = 0; i < 5000; ++i)
    {
        // The first 16 rounds cover every pair from 0 to 3, such as 2 x 1 at i = 6; later ones
        // draw from the seeded generator, width first.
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
