/*
 * Turns the font bytes compiled into BinaryData into typefaces through one helper. Each accessor
 * holds its font in a function-local static, so concurrent first calls build it once, and the
 * returned reference stays valid between calls.
 */
#include "Stylesheet.h"

#include "BinaryData.h"

namespace Stylesheet
{
namespace
{
juce::Font fromMemory (const char* data, int size) { return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size)); }
} // namespace

const juce::Font& InterLight()
{
    static const juce::Font font = fromMemory (BinaryData::InterLight_otf, BinaryData::InterLight_otfSize);
    return font;
}

const juce::Font& InterLightItalic()
{
    static const juce::Font font = fromMemory (BinaryData::InterLightItalic_otf, BinaryData::InterLightItalic_otfSize);
    return font;
}

const juce::Font& InterBold()
{
    static const juce::Font font = fromMemory (BinaryData::InterBold_otf, BinaryData::InterBold_otfSize);
    return font;
}
} // namespace Stylesheet
