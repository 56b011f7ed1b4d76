// isIntactText against the literal rule it stands for: the framework's own decoding of the bytes,
// written out again by its own encoder, gives back the very same bytes (and there is no NUL).
#include "processor/IntactText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
bool literallyIntact (const std::string& bytes)
{
    if (bytes.find ('\0') != std::string::npos)
        return false;
    std::string text = bytes; // NUL-terminated, as the framework's strings are
    juce::CharPointer_UTF8 read (text.data());
    const char* end = text.data() + text.size();
    std::string written;
    while (read.getAddress() < end)
    {
        char buffer[8] = {};
        juce::CharPointer_UTF8 write (buffer);
        write.write (read.getAndAdvance());
        written.append (buffer, (size_t) (write.getAddress() - buffer));
    }
    return written == bytes;
}

void expectAgrees (const std::string& bytes)
{
    const bool fast = isIntactText (bytes.data(), bytes.size());
    if (fast != literallyIntact (bytes))
    {
        std::string hex;
        for (const char c : bytes)
            hex += juce::String::toHexString ((int) (unsigned char) c).paddedLeft ('0', 2).toStdString() + " ";
        ADD_FAILURE() << "bytes " << hex << ": isIntactText says " << fast;
    }
}

// The bytes where the rule changes: ASCII, NUL, continuation bounds, every lead class and its
// over-long edge.
const std::vector<unsigned char> edges { 0x00, 0x01, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                         0xc1, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf7, 0xf8, 0xff };
} // namespace

TEST (IntactText, AgreesWithTheFrameworksOwnRoundTrip)
{
    for (int a = 0; a < 256; ++a)
    {
        expectAgrees (std::string (1, (char) a));
        for (int b = 0; b < 256; ++b)
            expectAgrees (std::string { (char) a, (char) b });
    }
    for (int lead = 0xc0; lead < 0x100; ++lead)
        for (auto b : edges)
            for (auto c : edges)
            {
                expectAgrees (std::string { (char) lead, (char) b, (char) c });
                if (lead >= 0xf0)
                    for (auto d : edges)
                        expectAgrees (std::string { (char) lead, (char) b, (char) c, (char) d });
            }

    // Longer mixtures, including runs of ASCII long enough for the eight-byte steps.
    std::mt19937 rng (11);
    for (int n = 0; n < 100000; ++n)
    {
        std::string s ((size_t) (rng() % 24), 'x');
        for (auto& c : s)
        {
            const auto pick = rng() % 4;
            c = (char) (pick == 0 ? edges[rng() % edges.size()] : pick == 1 ? 0x80 + rng() % 0x40 : pick == 2 ? 0x20 + rng() % 0x5f : rng() % 256);
        }
        expectAgrees (s);
    }
}

TEST (IntactText, KindsOfText)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool intact;
    };
    const std::vector<Case> cases {
        { "empty", "", true },
        { "ASCII", "Warm Pad 2.afx", true },
        { "control bytes", "a\x01\x1f\x7f\tb\n", true },
        { "two, three and four byte forms", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "a surrogate", "x\xed\xa0\x80y", true },
        { "above U+10FFFF", "\xf7\xbf\xbf\xbf", true },
        { "a four-byte form with lead F8", "\xf8\x88\x80\x80", true },
        { "NUL", std::string ("a\0b", 3), false },
        { "a stray continuation byte",
          "\x80"
          "abc.txt",
          false },
        { "Latin-1", "Caf\xe9", false },
        { "a cut sequence at the end", "ab\xe2\x82", false },
        { "a cut sequence inside",
          "\xe2\x82"
          "ab",
          false },
        { "an over-long slash", "\xc0\xaf", false },
        { "an over-long three-byte form", "\xe0\x80\xaf", false },
        { "an over-long four-byte form", "\xf0\x80\x80\xaf", false },
        { "a NUL spelt long", "\xc0\x80", false },
        { "a lone lead byte", "\xff", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isIntactText (c.bytes.data(), c.bytes.size()), c.intact) << c.what;
        EXPECT_EQ (literallyIntact (c.bytes), c.intact) << c.what;
    }

    // The framework's strings: what it builds from UTF-16 (a Windows file name) is always intact,
    // an unpaired surrogate included.
    using Unit = juce::CharPointer_UTF16::CharType;
    const Unit unpaired[] = { 'a', (Unit) 0xd800, 'b', 0 };
    const juce::String fromWindows { juce::CharPointer_UTF16 (unpaired) };
    EXPECT_TRUE (isIntactText (fromWindows));
    EXPECT_EQ (std::string (fromWindows.toRawUTF8()), "a\xed\xa0\x80"
                                                      "b");
}
