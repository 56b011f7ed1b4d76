#pragma once

// The content's 21 children as the tests expect them: back to front, each with its rectangle at
// 1250 x 810, its field in EditorLayout::Content and the member of the content it is. The
// rectangles are written out here by hand, not computed by the code under test, so the layout
// test, the content test and the section tables compare the code against one independent table.

#include "editor/EditorLayout.h"
#include "editor/HalvexTovrinEditorComponent.h"

#include <string>
#include <vector>

namespace contenttable
{
using Rect = juce::Rectangle<int>;

struct Child
{
    const char* name;                                      // the member's name, the same in both
    Rect EditorLayout::Content::*place;                    // its rectangle in the layout
    juce::Component& (*of) (HalvexTovrinEditorComponent&); // the child itself
    Rect bounds;
};

// clang-format off
#define HT_CONTENT_CHILD(member, x, y, w, h) \
    Child { #member, &EditorLayout::Content::member, [] (HalvexTovrinEditorComponent& c) -> juce::Component& { return c.member; }, { x, y, w, h } }

inline const std::vector<Child>& children()
{
    static const std::vector<Child> table {
        HT_CONTENT_CHILD (topBar,               0,    0,   1250, 99),
        HT_CONTENT_CHILD (inputColumn,          10,   114, 51,   686),
        HT_CONTENT_CHILD (outputColumn,         1191, 114, 49,   686),
        HT_CONTENT_CHILD (graphSection,         69,   111, 1110, 198),
        HT_CONTENT_CHILD (delaySection,         69,   321, 271,  389),
        HT_CONTENT_CHILD (reverbSection,        349,  321, 270,  389),
        HT_CONTENT_CHILD (filterSection,        629,  321, 269,  389),
        HT_CONTENT_CHILD (duckerSection,        909,  321, 269,  389),
        HT_CONTENT_CHILD (distortionSection,    69,   720, 695,  80),
        HT_CONTENT_CHILD (masterSection,        772,  720, 407,  80),
        HT_CONTENT_CHILD (parallelLinkButton,   326,  635, 37,   31),
        HT_CONTENT_CHILD (powerButton,          0,    24,  72,   51),
        HT_CONTENT_CHILD (companyLogo,          1093, 0,   131,  99),
        HT_CONTENT_CHILD (pluginLogo,           72,   0,   371,  99),
        HT_CONTENT_CHILD (pluginSubLogo,        322,  36,  185,  27),
        HT_CONTENT_CHILD (windowCloser,         0,    0,   1250, 810),
        HT_CONTENT_CHILD (presetCombo,          466,  36,  605,  27),
        HT_CONTENT_CHILD (presetWindow,         466,  68,  605,  300),
        HT_CONTENT_CHILD (savePresetButton,     1011, 39,  30,   21),
        HT_CONTENT_CHILD (previousPresetButton, 469,  39,  24,   21),
        HT_CONTENT_CHILD (nextPresetButton,     1044, 39,  24,   21),
    };
    return table;
}
#undef HT_CONTENT_CHILD
// clang-format on

// Where the current preset's name is written: not a child, a part of the preset box.
inline const Rect presetName { 501, 36, 502, 27 };

// The rectangle of the child `member` ("delaySection"); empty for a name the table does not hold.
inline Rect bounds (const std::string& member)
{
    for (const auto& c : children())
        if (member == c.name)
            return c.bounds;
    return {};
}
} // namespace contenttable
