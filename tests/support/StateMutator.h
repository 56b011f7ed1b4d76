/*
 * Builds a small corpus of serialized processor states and derives damaged copies from it.
 * stateCorpus supplies the starting blocks; mutate copies one of them and alters the copy over a
 * few random rounds, sometimes borrowing bytes from a corpus entry again. The corpus itself is
 * never written to. All choices come from one generator, so a result depends on the seed, the
 * corpus and the mutate calls made before it.
 */
#pragma once

// Seeded mutations of state bytes, of the kinds a broken copy, a cut transfer or a hostile file
// makes: flipped bits, bytes that counts and markers treat specially, cuts, removed, inserted and
// repeated runs, huge or negative counts, and the tail of another entry spliced in; and the states
// they start from.

#include "processor/PluginProcessor.h"
#include "support/SavedState.h"
#include "support/SetParameter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

class StateMutator
{
public:
    explicit StateMutator (uint32_t seed) : rng (seed) {}

    // The corpus must hold at least one entry. The result can be empty, or equal to its base, as
    // when a round writes a byte value that was already there.
    juce::MemoryBlock mutate (const std::vector<juce::MemoryBlock>& corpus)
    {
        const auto& base = corpus[pick (corpus.size())];
        std::vector<uint8_t> b (static_cast<const uint8_t*> (base.getData()), static_cast<const uint8_t*> (base.getData()) + base.getSize());
        const int rounds = 1 + (int) pick (4);
        // Several kinds index into b, so a cut down to nothing ends the rounds early.
        for (int r = 0; r < rounds && ! b.empty(); ++r)
        {
            switch (pick (8))
            {
                case 0: b[pick (b.size())] ^= (uint8_t) (1u << pick (8)); break;
                case 1:
                {
                    static constexpr uint8_t interesting[] = { 0, 1, 4, 5, 7, 8, 9, 0x7f, 0x80, 0x84, 0xff, 0xc3, 0xf0 };
                    b[pick (b.size())] = interesting[pick (std::size (interesting))];
                    break;
                }
                // The new length is below the old one, so at least one byte goes: 10 bytes become
                // 0 to 9.
                case 2: b.resize (pick (b.size())); break;
                case 3:
                {
                    const size_t at = pick (b.size()), n = 1 + pick (16);
                    // The end is clamped: with 10 bytes, at 7 and n 16, bytes 7 to 9 go.
                    b.erase (b.begin() + (long) at, b.begin() + (long) std::min (b.size(), at + n));
                    break;
                }
                case 4:
                {
                    // The extra position lets the run land after the last byte.
                    const size_t at = pick (b.size() + 1), n = 1 + pick (8);
                    for (size_t i = 0; i < n; ++i)
                        b.insert (b.begin() + (long) at, (uint8_t) pick (256));
                    break;
                }
                case 5:
                {
                    // Repeat a stretch, as a broken copy would.
                    const size_t from = pick (b.size()), n = std::min (b.size() - from, 1 + pick (64));
                    // Copied out first, because a vector's own range must not be inserted into
                    // itself: growing can move the elements being read.
                    const std::vector<uint8_t> chunk (b.begin() + (long) from, b.begin() + (long) (from + n));
                    b.insert (b.begin() + (long) pick (b.size() + 1), chunk.begin(), chunk.end());
                    break;
                }
                case 6:
                {
                    // A huge or negative count where a count byte may stand.
                    const size_t at = pick (b.size());
                    static constexpr uint8_t counts[][5] = { { 4, 0xff, 0xff, 0xff, 0x7f }, { 0x84, 1, 0, 0, 0 }, { 2, 0xff, 0xff, 0, 0 } };
                    const auto& c = counts[pick (3)];
                    // Overwrites in place, so the length stays: at 8 of 10 bytes, just the first
                    // two values are written.
                    for (size_t i = 0; i < 5 && at + i < b.size(); ++i)
                        b[at + i] = c[i];
                    break;
                }
                default:
                {
                    // Splice the tail of another entry.
                    const auto& other = corpus[pick (corpus.size())];
                    // Cutting at 4 and taking a 100-byte entry from 90 leaves 14 bytes. The other
                    // entry may be the base itself.
                    const size_t cut = pick (b.size()), from = pick (other.getSize());
                    b.resize (cut);
                    b.insert (b.end(), static_cast<const uint8_t*> (other.getData()) + from,
                              static_cast<const uint8_t*> (other.getData()) + other.getSize());
                    break;
                }
            }
        }
        return juce::MemoryBlock (b.data(), b.size());
    }

private:
    // Uniform in 0 to n - 1. The standard leaves the distribution's algorithm to the library, so a
    // seed may give other mutations on another toolchain.
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }
    std::mt19937 rng;
};

// Real states, and trees with everything the stream format can hold.
inline std::vector<juce::MemoryBlock> stateCorpus()
{
    std::vector<juce::MemoryBlock> corpus;
    HalvexTovrinAudioProcessor p;
    corpus.push_back (stateOf (p));

    // An unknown ID records a test failure inside setPlain but returns just from there, so the
    // corpus is still built.
    setPlain (p.parameterManager, ParameterIDs::reverbType, 2);
    setPlain (p.parameterManager, ParameterIDs::delayOneFb, 77.7f);
    setPlain (p.parameterManager, ParameterIDs::filterHPFFreq, 3333.0f);
    setPlain (p.parameterManager, ParameterIDs::power, 0);
    corpus.push_back (stateOf (p));

    auto tree = p.parameterManager.getCurrentState();
    tree.setProperty ("scale_fac_id", 1.25, nullptr);
    tree.setProperty ("feedbackLink_delta", 0.0, nullptr);
    juce::ValueTree preset ("Curr_Preset");
    preset.setProperty ("Curr_File",
                        juce::String (juce::CharPointer_UTF8 ("/presets/User/D\xc3\xbc"
                                                              "nn.afx")),
                        nullptr);
    preset.setProperty ("Curr_Cat", 3, nullptr);
    tree.appendChild (preset, nullptr);
    juce::ValueTree extras ("Extras");
    // The cast applies before the shift, which therefore runs in 64 bits; the value,
    // 1099511627776, does not fit in 32.
    extras.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    extras.setProperty ("flag", true, nullptr);
    extras.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    extras.setProperty ("list", juce::Array<juce::var> { 1, 2.5, "three", juce::Array<juce::var> { false } }, nullptr);
    extras.appendChild (juce::ValueTree ("Inner").setProperty ("x", -1, nullptr), nullptr);
    tree.appendChild (extras, nullptr);
    // Written straight from the tree, not through getStateInformation like the two entries before
    // it.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    corpus.push_back (out.getMemoryBlock());
    return corpus;
}
