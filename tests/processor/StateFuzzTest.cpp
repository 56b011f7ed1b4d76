// Mutated real states fed to setStateInformation: a fixed, seeded run that must never crash, hang
// or let a non-finite value in, and may change the state only for bytes that hold a tree. Every
// accepted input is checked against the framework's own reader, which is safe on well-formed
// bytes. Then random trees with every kind of text, written by the framework's own writer: each
// stream whose names the framework keeps intact must read back as the very same bytes.
// HT_FUZZ_INPUTS overrides the number of inputs.
#include "processor/IntactText.h"
#include "processor/PluginProcessor.h"
#include "support/SetParameter.h"
#include "support/StateMutator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

TEST (StateFuzz, MutatedStatesNeverCrashHangOrLetNonFiniteValuesIn)
{
    const char* env = std::getenv ("HT_FUZZ_INPUTS");
    const long inputs = env != nullptr ? std::max (1L, std::atol (env)) : 40000L;
    const auto corpus = stateCorpus();

    HalvexTovrinAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 0);
    juce::MidiBuffer midi;
    StateMutator mutator (20240601u);
    long accepted = 0;
    double slowest = 0.0;

    const auto start = std::chrono::steady_clock::now();
    auto before = stateOf (p);
    for (long n = 0; n < inputs; ++n)
    {
        const auto bytes = mutator.mutate (corpus);
        const auto t0 = std::chrono::steady_clock::now();
        const auto tree = StateReader::readState (bytes.getData(), bytes.getSize());
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        slowest = std::max (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        const auto after = stateOf (p);

        if (tree.has_value())
        {
            ++accepted;
            const auto reference = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (reference.isEquivalentTo (*tree)) << "input " << n;
            ASSERT_TRUE (StateReader::readState (after.getData(), after.getSize()).has_value()) << "input " << n << ": unreadable save";
        }
        else
        {
            ASSERT_EQ (after, before) << "input " << n << ": a rejected input changed the state";
        }

        for (auto* param : p.getParameters())
            ASSERT_TRUE (std::isfinite (param->getValue())) << "input " << n;
        p.processBlock (block, midi);
        ASSERT_TRUE (std::isfinite (p.effect.masterMix) && std::isfinite (p.effect.delayGain) && std::isfinite (p.effect.delayOne.left.feedback))
            << "input " << n;
        before = after;
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("state fuzz: %ld inputs (%ld accepted as states) in %.2f s, %.1f us per input, slowest %.1f us\n", inputs, accepted, seconds,
                 seconds / (double) inputs * 1e6, slowest * 1e6);
    RecordProperty ("inputs", (int) inputs);
    RecordProperty ("accepted", (int) accepted);
    EXPECT_GT (accepted, 0) << "the mutations never kept a state whole";
    EXPECT_LT (accepted, inputs) << "the mutations never broke a state";
}

//==============================================================================
namespace
{
// Random trees as the framework builds and writes them, with names and texts of every kind a file
// name or a foreign state can bring: code points of every range from UTF-32 and UTF-16 units
// (surrogates alone included), and arbitrary bytes taken as UTF-8 (some of which the framework
// does not keep intact).
class TreeMaker
{
public:
    explicit TreeMaker (uint32_t seed) : rng (seed) {}

    // Raw bytes in one text of `rawShare` (none for 0).
    juce::String text (size_t maxUnits, size_t rawShare = 4)
    {
        const size_t n = pick (maxUnits + 1);
        static constexpr int notRaw[] = { 0, 1, 3 };
        switch (rawShare != 0 && pick (rawShare) == 0 ? 2 : notRaw[pick (3)])
        {
            case 0:
            {
                std::vector<juce::juce_wchar> units;
                for (size_t i = 0; i < n; ++i)
                {
                    const auto range = pick (4);
                    units.push_back ((juce::juce_wchar) (range == 0   ? 1 + pick (0x7f)
                                                         : range == 1 ? 0xd800 + pick (0x800)
                                                         : range == 2 ? 1 + pick (0x10ffff)
                                                                      : 0x110000 + pick (0x2f0000)));
                }
                units.push_back (0);
                return juce::String (juce::CharPointer_UTF32 (units.data()));
            }
            case 1:
            {
                using Unit = juce::CharPointer_UTF16::CharType;
                std::vector<Unit> units;
                for (size_t i = 0; i < n; ++i)
                    units.push_back ((Unit) (1 + pick (0xffff)));
                units.push_back (0);
                return juce::String (juce::CharPointer_UTF16 (units.data()));
            }
            case 2:
            {
                std::string bytes;
                for (size_t i = 0; i < n; ++i)
                    bytes += (char) (1 + pick (255));
                return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            }
            default:
            {
                std::string plain;
                for (size_t i = 0; i < n; ++i)
                    plain += (char) (0x20 + pick (0x5f));
                return plain;
            }
        }
    }

    juce::Identifier name()
    {
        for (;;)
            if (const auto t = text (12, rawNames ? 4 : 0); t.isNotEmpty())
                return t;
    }

    juce::var value (int depth)
    {
        switch (pick (depth < 2 ? 9 : 8))
        {
            case 0: return (int) rng();
            case 1: return (juce::int64) ((uint64_t) rng() << 32 | rng());
            case 2: return std::ldexp ((double) (int) rng(), (int) pick (200) - 100);
            case 3: return pick (2) == 0;
            case 4: return text (40);
            case 5:
            {
                // Never empty: the framework compares two empty blocks with a null memcmp, which
                // the sanitizer reports.
                juce::MemoryBlock blob (1 + pick (20));
                for (size_t i = 0; i < blob.getSize(); ++i)
                    blob[i] = (char) rng();
                return blob;
            }
            case 6: return {};
            case 7: return juce::var::undefined();
            default:
            {
                juce::Array<juce::var> items;
                for (size_t i = pick (5); i > 0; --i)
                    items.add (value (depth + 1));
                return items;
            }
        }
    }

    juce::ValueTree tree (int depth)
    {
        // One tree in four may hold names of raw bytes.
        if (depth == 0)
            rawNames = pick (4) == 0;
        juce::ValueTree t (name());
        for (size_t i = pick (6); i > 0; --i)
            t.setProperty (name(), value (0), nullptr);
        if (depth < 3)
            for (size_t i = pick (4); i > 0; --i)
                t.appendChild (tree (depth + 1), nullptr);
        return t;
    }

private:
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }
    std::mt19937 rng;
    bool rawNames = false;
};

// The writer writes each value's text as the framework decodes it, so every value comes out
// intact; a name it writes as its raw bytes, cut to its decoded length, which only an intact name
// survives whole.
struct Texts
{
    bool namesIntact = true, valuesIntact = true;

    void visit (const juce::ValueTree& t)
    {
        namesIntact = namesIntact && isIntactText (t.getType().toString());
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName (i);
            namesIntact = namesIntact && isIntactText (name.toString());
            valuesIntact = valuesIntact && allTextsIntact (t.getProperty (name));
        }
        for (const auto& child : t)
            visit (child);
    }
};
} // namespace

TEST (StateFuzz, EveryStreamTheWriterMakesReadsBack)
{
    const char* env = std::getenv ("HT_FUZZ_INPUTS");
    const long trees = env != nullptr ? std::max (1L, std::atol (env) / 10) : 4000L;
    TreeMaker maker (7);
    long intactNames = 0, allIntact = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < trees; ++n)
    {
        const auto tree = maker.tree (0);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto bytes = out.getMemoryBlock();
        const auto read = StateReader::readState (bytes.getData(), bytes.getSize());

        // The only numbers written here are finite, and no name is "PARAM" or ends in "_delta":
        // every stream of intact names is a state, which writes out as the very same bytes, and
        // is the very same tree where its values were intact too. Others must only do no harm.
        Texts texts;
        texts.visit (tree);
        if (! texts.namesIntact)
            continue;
        ++intactNames;
        ASSERT_TRUE (read.has_value()) << "tree " << n;
        juce::MemoryOutputStream again;
        read->writeToStream (again);
        ASSERT_EQ (again.getMemoryBlock(), bytes) << "tree " << n;
        if (texts.valuesIntact)
        {
            ++allIntact;
            ASSERT_TRUE (read->isEquivalentTo (tree)) << "tree " << n;
        }
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("state writer fuzz: %ld written trees, %ld with intact names read back as the same bytes (%ld with every text intact, "
                 "as the same tree) in %.2f s\n",
                 trees, intactNames, allIntact, seconds);
    EXPECT_GT (allIntact, trees / 10);
    EXPECT_LT (allIntact, intactNames);
    EXPECT_LT (intactNames, trees);
}
