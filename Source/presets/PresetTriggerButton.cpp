/*
 * Paints a preset bar button, either as an icon loaded at construction or as a chevron path
 * rebuilt from the current size on every paint.
 */
#include "PresetTriggerButton.h"

#include "../style/Palette.h"
#include "BinaryData.h"

#include <algorithm>

namespace
{
const juce::Colour iconColour = Palette::slate;
}

PresetTriggerButton::PresetTriggerButton (Style s) : juce::Button ("Preset Button"), style (s)
{
    // Null when the data does not parse as a drawable, hence the checks before recolouring and
    // drawing.
    icon = juce::Drawable::createFromImageData (BinaryData::preset_save_svg, (size_t) BinaryData::preset_save_svgSize);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, iconColour);
}

PresetTriggerButton::~PresetTriggerButton() = default;

juce::Path PresetTriggerButton::chevronPath (Style s, int width, int height)
{
    juce::Path path;
    if (s == saveIcon)
        return path;

    // The smaller dimension spans a square at the top left, so a wide button's chevron is not
    // centred. Below 12, b is 0 and the arms collapse onto x = 6.
    const auto side = (float) std::max (0, std::min (width, height));
    const auto a = std::max (0.0f, side - 6.0f);
    const auto b = std::max (0.0f, side - 12.0f);
    if (s == leftChevron)
    {
        // At 20 by 20, a = 14 and b = 8: (14, 3), tip (6, 10), (14, 17).
        path.startNewSubPath (b + 6.0f, 3.0f);
        path.lineTo (6.0f, a / 2.0f + 3.0f);
        path.lineTo (b + 6.0f, a + 3.0f);
    }
    else
    {
        path.startNewSubPath (6.0f, 3.0f);
        path.lineTo (b + 6.0f, a / 2.0f + 3.0f);
        path.lineTo (6.0f, a + 3.0f);
    }
    return path;
}

void PresetTriggerButton::paintButton (juce::Graphics& g, bool, bool)
{
    // A disabled button (power off) is drawn faded, so that the preset bar looks as inactive as it is.
    const bool enabled = isEnabled();
    const bool over = isMouseOver();
    if (style == saveIcon)
    {
        if (icon != nullptr)
        {
            const auto side = (float) std::max (0, std::min (getWidth(), getHeight()));
            icon->drawWithin (g, { 0.0f, 0.0f, side, side }, juce::RectanglePlacement::centred, ! enabled ? 0.3f : (over ? 0.7f : 1.0f));
        }
        return;
    }

    // Disabled wins over hover. 0x4c is 76 of 255, about the icon's 0.3.
    g.setColour (! enabled ? iconColour.withAlpha ((juce::uint8) 0x4c) : (over ? iconColour.withAlpha ((juce::uint8) 0x80) : iconColour));
    g.strokePath (chevronPath (style, getWidth(), getHeight()),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
