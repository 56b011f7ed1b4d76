#pragma once

// Which byte strings the framework's strings hold and give back unchanged.
//
// A juce::String keeps UTF-8 bytes as it is given them, but most of its operations (taking a part
// of it, joining it, turning it into a pooled identifier, a file's name) decode the bytes into code
// points and write them out again, sizing their buffers by that decoding. Where decoding and
// writing do not give back the same bytes (a stray continuation byte, a cut sequence, an over-long
// form, a lone lead byte), those operations change the text or write past their buffers. Every
// other string comes back byte for byte, including the ones strict UTF-8 forbids but the framework
// itself writes: surrogates (ED A0 80, which a Windows file name with an unpaired UTF-16 surrogate
// becomes) and four-byte forms above U+10FFFF (F7 BF BF BF).
//
// isIntactText is true exactly for the latter kind, without NUL bytes: the text of every file name,
// state string and identifier the plug-in takes in from outside is checked with it first. Plain
// C++, any thread, no allocation.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <juce_core/juce_core.h>

inline bool isIntactText (const char* text, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const uint8_t*> (text);
    const auto continuation = [s] (size_t at) { return (s[at] & 0xc0) == 0x80; };
    size_t i = 0;
    while (i < size)
    {
        const uint8_t lead = s[i];
        if (lead < 0x80)
        {
            if (lead == 0)
                return false;
            ++i;
            // Plain ASCII without NUL, eight bytes at a time.
            while (size - i >= 8)
            {
                uint64_t v;
                std::memcpy (&v, s + i, 8);
                constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
                if (((v | ((v - ones) & ~v)) & highs) != 0)
                    break;
                i += 8;
            }
            continue;
        }

        // The framework's decoder takes the ones after the top bit as the number of continuation
        // bytes (three at most) and stops early at a byte that is not one; its encoder writes the
        // shortest form. So: no lone continuation byte, no cut sequence, no longer form.
        if (lead < 0xc0)
            return false;
        if (lead < 0xe0)
        {
            if (size - i < 2 || ! continuation (i + 1) || lead < 0xc2)
                return false;
            i += 2;
        }
        else if (lead < 0xf0)
        {
            if (size - i < 3 || ! continuation (i + 1) || ! continuation (i + 2) || (lead == 0xe0 && s[i + 1] < 0xa0))
                return false;
            i += 3;
        }
        else
        {
            // Leads F8 to FF carry a fourth value bit here, so they are never short forms.
            if (size - i < 4 || ! continuation (i + 1) || ! continuation (i + 2) || ! continuation (i + 3) || (lead == 0xf0 && s[i + 1] < 0x90))
                return false;
            i += 4;
        }
    }
    return true;
}

// The string's own bytes (not the length its decoding reports).
inline bool isIntactText (const juce::String& text) noexcept
{
    const char* bytes = text.toRawUTF8();
    return isIntactText (bytes, std::strlen (bytes));
}

// Every text a value holds, in itself or in its arrays.
inline bool allTextsIntact (const juce::var& value)
{
    if (value.isString())
        return isIntactText (value.toString());
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            if (! allTextsIntact (item))
                return false;
    return true;
}
