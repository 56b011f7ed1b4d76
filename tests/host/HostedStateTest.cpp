// Component states as a host hands them back to the built VST3, loaded through the framework's
// hosting: the wrapper's trailer with forged sizes, and a seeded run of whole component states
// mutated trailer and all. A trailer whose size does not fit inside the bytes the host handed over
// must leave the previous state; under the sanitizers no byte past the host's buffer may be read.
#include "support/HostedState.h"
#include "processor/PluginProcessor.h"
#include "processor/StateReader.h"
#include "support/BuiltPlugin.h"
#include "support/StateMutator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{
// The wrapper's trailer behind the plug-in's own bytes: int64 0, the private data, int64 its size,
// the magic word. A plug-in with a bypass parameter, as this one, has no private data.
constexpr char magic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (magic) - 1;
constexpr size_t trailerSize = magicSize + 2 * sizeof (uint64_t);
constexpr uint64_t top = std::numeric_limits<uint64_t>::max();

// The stored size with which an unchecked wrapper tells the plug-in that the buffer is `extra`
// bytes longer than it is (the subtraction wraps round).
constexpr uint64_t pastTheEnd (uint64_t extra) { return top - trailerSize + 1 - extra; }

juce::MemoryBlock withTrailer (const juce::MemoryBlock& own, const juce::MemoryBlock& privateData = {})
{
    juce::MemoryOutputStream out;
    out.write (own.getData(), own.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) privateData.getSize());
    out.write (magic, magicSize);
    return out.getMemoryBlock();
}

bool endsWithMagic (const juce::MemoryBlock& component)
{
    return component.getSize() >= magicSize + sizeof (uint64_t)
           && std::memcmp (static_cast<const char*> (component.getData()) + component.getSize() - magicSize, magic, magicSize) == 0;
}

// Overwrites the trailer's stored size of the private data.
void storeTrailerSize (juce::MemoryBlock& component, uint64_t size)
{
    auto* at = static_cast<char*> (component.getData()) + component.getSize() - magicSize - sizeof (uint64_t);
    const auto little = juce::ByteOrder::swapIfBigEndian (size);
    std::memcpy (at, &little, sizeof (little));
}

// What a sound wrapper hands the plug-in of a component state: with no trailer every byte; with one
// that fits the bytes before it (none left: the plug-in is not called); with one whose size does
// not fit inside the buffer nothing, and the state stays.
struct PassedOn
{
    bool trailerRefused = false;
    size_t size = 0;
};

PassedOn passedOn (const juce::MemoryBlock& component)
{
    const auto n = component.getSize();
    if (! endsWithMagic (component))
        return { false, n };
    const auto stored = (uint64_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (component.getData()) + n - magicSize - 8);
    if (n < trailerSize || stored > n - trailerSize)
        return { true, 0 };
    return { false, (size_t) (n - trailerSize - stored) };
}

// The plug-in's own bytes in what the hosted instance saves, which always ends with a trailer that
// carries no private data.
juce::MemoryBlock ownBytesOf (const juce::MemoryBlock& component)
{
    const auto pass = passedOn (component);
    EXPECT_TRUE (endsWithMagic (component) && pass.size + trailerSize == component.getSize()) << "the saved trailer is the wrapper's own";
    return juce::MemoryBlock (component.getData(), pass.size);
}

void restoreComponent (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& frame, const juce::MemoryBlock& component)
{
    const auto hosted = withComponentState (frame, component);
    ASSERT_FALSE (hosted.isEmpty());
    plugin.setStateInformation (hosted.getData(), (int) hosted.getSize());
}

::testing::AssertionResult sameBytes (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.getSize() << " bytes where " << expected.getSize() << " bytes were expected"
                                         << (actual.getSize() == expected.getSize() ? " (of other content)" : "");
}

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// A state whose last value, a binary property, claims to run on for `past` bytes beyond the end
// of the component state it goes in (its trailer included), with a trailer forged to match: an
// unchecked wrapper hands the reader a buffer that long, and the value would carry the host's
// memory into the next saved state.
juce::MemoryBlock reachingPastTheEnd (const juce::ValueTree& tree, size_t past)
{
    // 70000 bytes of payload give the value's size the three-byte form that a forged size needs.
    constexpr size_t payload = 70000, kept = 16;
    auto withBlob = tree.createCopy();
    juce::MemoryBlock blob (payload);
    withBlob.appendChild (juce::ValueTree ("Blob").setProperty ("x", blob, nullptr), nullptr);
    auto bytes = bytesOf (withBlob);
    // The stream ends: the size (03 and three bytes), the binary marker, the payload, no children.
    const size_t sizeAt = bytes.getSize() - 1 - payload - 1 - 4;
    EXPECT_EQ ((uint8_t) bytes[sizeAt], 3u);
    EXPECT_EQ ((uint8_t) bytes[sizeAt + 4], 8u);
    bytes.setSize (sizeAt + 4 + 1 + kept);
    const auto claimed = (uint32_t) (1 + kept + trailerSize + past);
    for (int i = 0; i < 3; ++i)
        bytes[sizeAt + 1 + (size_t) i] = (char) ((claimed >> (8 * i)) & 0xff);

    auto component = withTrailer (bytes);
    // The value and the child count after it.
    storeTrailerSize (component, pastTheEnd (past + 1));
    return component;
}
} // namespace

TEST (HostedState, ATrailerWhoseSizeDoesNotFitIsRefusedAndThePreviousStateKept)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    // The state the plug-in has, and the one each case carries.
    auto kept = pluginTreeOf (*plugin);
    ASSERT_TRUE (kept.isValid());
    kept.getChildWithProperty ("id", "masterWidth").setProperty ("value", 25.0, nullptr);
    auto carried = kept.createCopy();
    carried.getChildWithProperty ("id", "masterWidth").setProperty ("value", 75.0, nullptr);
    const auto own = bytesOf (carried);

    const auto sized = [&] (std::function<uint64_t (size_t total)> size) {
        return [size] (const juce::MemoryBlock& bytes) {
            auto component = withTrailer (bytes);
            storeTrailerSize (component, size (component.getSize()));
            return component;
        };
    };
    juce::MemoryBlock tail (4096);
    juce::Random (3).fillBitsRandomly (tail.getData(), tail.getSize());
    juce::MemoryBlock ownAndTail (own);
    ownAndTail.append (tail.getData(), tail.getSize());

    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock (const juce::MemoryBlock& own)> make;
        bool taken;
    };
    const std::vector<Case> cases {
        { "well-formed", [] (const juce::MemoryBlock& b) { return withTrailer (b); }, true },
        { "well-formed, with private data",
          [] (const juce::MemoryBlock& b) { return withTrailer (b, bytesOf (juce::ValueTree (magic).setProperty ("Bypass", true, nullptr))); },
          true },
        { "size 0 behind a long tail", [&] (const juce::MemoryBlock&) { return withTrailer (ownAndTail); }, true },
        { "one byte past the end", sized ([] (size_t) { return pastTheEnd (1); }), false },
        { "64 KiB past the end", sized ([] (size_t) { return pastTheEnd (65536); }), false },
        { "15 MiB past the end", sized ([] (size_t) { return pastTheEnd (15u << 20); }), false },
        { "2^64 - 1", sized ([] (size_t) { return top; }), false },
        { "2^63", sized ([] (size_t) { return uint64_t (1) << 63; }), false },
        { "one byte more than fits", sized ([] (size_t n) { return n - trailerSize + 1; }), false },
        { "the whole buffer", sized ([] (size_t n) { return n - magicSize - sizeof (uint64_t); }), false },
        { "exactly the buffer before the trailer (nothing left for the plug-in)", sized ([] (size_t n) { return n - trailerSize; }), false },
        { "a trailer with no room for its first int64",
          [] (const juce::MemoryBlock&) {
              juce::MemoryOutputStream out;
              out.writeInt64 (0);
              out.write (magic, magicSize);
              return out.getMemoryBlock();
          },
          false },
        { "a binary value reaching 64 KiB past the end", [&] (const juce::MemoryBlock&) { return reachingPastTheEnd (carried, 65536); }, false },
    };

    juce::MemoryBlock frame;
    plugin->getStateInformation (frame);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restoreComponent (*plugin, frame, withTrailer (bytesOf (kept)));
        const auto before = pluginBytesOf (*plugin);
        ASSERT_EQ ((double) pluginTreeOf (*plugin).getChildWithProperty ("id", "masterWidth")["value"], 25.0);

        restoreComponent (*plugin, frame, c.make (own));

        const auto after = pluginBytesOf (*plugin);
        const double width = pluginTreeOf (*plugin).getChildWithProperty ("id", "masterWidth")["value"];
        if (c.taken)
        {
            EXPECT_EQ (width, 75.0);
            EXPECT_EQ (after.getSize(), withTrailer (own).getSize()) << "the next saved state holds what was given, no more";
        }
        else
        {
            EXPECT_TRUE (sameBytes (after, before)) << "the previous state stays, byte for byte";
        }

        // The instance still plays.
        plugin->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        plugin->releaseResources();
    }
}

TEST (HostedState, MutatedComponentStatesTrailersIncludedDoWhatASoundWrapperWouldDo)
{
    // One input in twenty of the state fuzz's count: each one here also goes through the host's
    // and the wrapper's own handling of the state.
    const char* env = std::getenv ("HT_FUZZ_INPUTS");
    const long inputs = env != nullptr ? std::max (1L, std::atol (env) / 20) : 2000L;

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 64);
    // The same plug-in in this process, given what a sound wrapper hands it: after every input both
    // must hold the very same state.
    HalvexTovrinAudioProcessor reference;
    reference.prepareToPlay (48000.0, 64);

    std::vector<juce::MemoryBlock> corpus;
    for (const auto& state : stateCorpus())
        corpus.push_back (withTrailer (state));
    corpus.push_back (pluginBytesOf (*plugin));
    corpus.push_back (reachingPastTheEnd (pluginTreeOf (*plugin), 65536));

    juce::MemoryBlock frame;
    plugin->getStateInformation (frame);
    restoreComponent (*plugin, frame, corpus[0]);
    reference.setStateInformation (corpus[0].getData(), (int) passedOn (corpus[0]).size);

    StateMutator mutator (20260101u);
    std::mt19937 rng (77u);
    const auto pick = [&rng] (uint64_t n) { return std::uniform_int_distribution<uint64_t> (0, n - 1) (rng); };
    long accepted = 0, trailerRefused = 0, readerRefused = 0, unchanged = 0;
    double slowest = 0.0;
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < inputs; ++n)
    {
        // A third mutated anywhere, a third with only the trailer's size forged, a third both.
        const auto kind = pick (3);
        auto component = kind == 1 ? corpus[pick (corpus.size())] : mutator.mutate (corpus);
        if (kind != 0 && endsWithMagic (component))
        {
            // Sizes where the bound lies, where an unchecked wrapper wraps round, and any.
            const uint64_t s = component.getSize();
            const uint64_t sizes[] = { top - pick (2 * trailerSize + 2), pastTheEnd (1 + pick (1u << 24)),  uint64_t (1) << (32 + pick (32)),
                                       s - trailerSize - 2 + pick (5),   s - magicSize - sizeof (uint64_t), pick (s + 1),
                                       (uint64_t) rng() << 32 | rng() };
            storeTrailerSize (component, sizes[pick (std::size (sizes))]);
        }

        const auto pass = passedOn (component);
        const auto before = pluginBytesOf (*plugin);
        const auto t0 = std::chrono::steady_clock::now();
        restoreComponent (*plugin, frame, component);
        slowest = std::max (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        if (pass.size > 0)
            reference.setStateInformation (component.getData(), (int) pass.size);

        const bool read = ! pass.trailerRefused && pass.size > 0 && StateReader::readState (component.getData(), pass.size).has_value();
        if (pass.trailerRefused)
            ++trailerRefused;
        else if (read)
            ++accepted;
        else
            ++readerRefused;

        juce::MemoryBlock expected;
        reference.getStateInformation (expected);
        const auto after = pluginBytesOf (*plugin);
        ASSERT_TRUE (sameBytes (ownBytesOf (after), expected))
            << "input " << n << ": not what the plug-in makes of the bytes a sound wrapper passes on";
        if (! read)
        {
            ASSERT_TRUE (sameBytes (after, before)) << "input " << n << ": a refused state changed the instance";
            ++unchanged;
        }
        if (n % 50 == 0)
            plugin->processBlock (block, midi);
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("hosted state fuzz: %ld whole component states (trailer included) in %.2f s: %ld accepted, %ld refused (%ld by the "
                 "trailer's bound, %ld by the state reader), slowest call %.2f ms\n",
                 inputs, seconds, accepted, trailerRefused + readerRefused, trailerRefused, readerRefused, slowest * 1e3);
    RecordProperty ("inputs", (int) inputs);
    RecordProperty ("accepted", (int) accepted);
    RecordProperty ("refused", (int) (trailerRefused + readerRefused));
    EXPECT_EQ (unchanged, trailerRefused + readerRefused);
    EXPECT_GT (accepted, 0);
    EXPECT_GT (trailerRefused, 0);
    EXPECT_GT (readerRefused, 0);
}
