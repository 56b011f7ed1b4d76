// Mutated real states fed to setStateInformation: a fixed, seeded run that must never crash, hang
// or let a non-finite value in, and may change the state only for bytes that hold a tree. Every
// accepted input is checked against the framework's own reader, which is safe on well-formed
// bytes. HT_FUZZ_INPUTS overrides the number of inputs.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace
{
juce::MemoryBlock stateOf (HalvexTovrinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Real states, and trees with everything the stream format can hold.
std::vector<juce::MemoryBlock> makeCorpus()
{
    std::vector<juce::MemoryBlock> corpus;
    HalvexTovrinAudioProcessor p;
    corpus.push_back (stateOf (p));

    auto set = [&p] (const char* id, float v) {
        auto* param = p.parameterManager.apvts->getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    set ("reverbType", 2);
    set ("delayOneFb", 77.7f);
    set ("filterHPFFreq", 3333.0f);
    set ("power", 0);
    corpus.push_back (stateOf (p));

    auto tree = p.parameterManager.getCurrentState();
    tree.setProperty ("scale_fac_id", 1.25, nullptr);
    tree.setProperty ("feedbackLink_delta", 0.0, nullptr);
    juce::ValueTree preset ("Curr_Preset");
    preset.setProperty ("Curr_File", juce::String (juce::CharPointer_UTF8 ("/presets/User/D\xc3\xbc" "nn.afx")), nullptr);
    preset.setProperty ("Curr_Cat", 3, nullptr);
    tree.appendChild (preset, nullptr);
    juce::ValueTree extras ("Extras");
    extras.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    extras.setProperty ("flag", true, nullptr);
    extras.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    extras.setProperty ("list", juce::Array<juce::var> { 1, 2.5, "three", juce::Array<juce::var> { false } }, nullptr);
    extras.appendChild (juce::ValueTree ("Inner").setProperty ("x", -1, nullptr), nullptr);
    tree.appendChild (extras, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    corpus.push_back (out.getMemoryBlock());
    return corpus;
}

class Mutator
{
public:
    explicit Mutator (uint32_t seed) : rng (seed) {}

    juce::MemoryBlock mutate (const std::vector<juce::MemoryBlock>& corpus)
    {
        const auto& base = corpus[pick (corpus.size())];
        std::vector<uint8_t> b (static_cast<const uint8_t*> (base.getData()), static_cast<const uint8_t*> (base.getData()) + base.getSize());
        const int rounds = 1 + (int) pick (4);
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
                case 2: b.resize (pick (b.size())); break;
                case 3:
                {
                    const size_t at = pick (b.size()), n = 1 + pick (16);
                    b.erase (b.begin() + (long) at, b.begin() + (long) std::min (b.size(), at + n));
                    break;
                }
                case 4:
                {
                    const size_t at = pick (b.size() + 1), n = 1 + pick (8);
                    for (size_t i = 0; i < n; ++i)
                        b.insert (b.begin() + (long) at, (uint8_t) pick (256));
                    break;
                }
                case 5:
                {
                    // Repeat a stretch, as a broken copy would.
                    const size_t from = pick (b.size()), n = std::min (b.size() - from, 1 + pick (64));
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
                    for (size_t i = 0; i < 5 && at + i < b.size(); ++i)
                        b[at + i] = c[i];
                    break;
                }
                default:
                {
                    // Splice the tail of another entry.
                    const auto& other = corpus[pick (corpus.size())];
                    const size_t cut = pick (b.size()), from = pick (other.getSize());
                    b.resize (cut);
                    b.insert (b.end(), static_cast<const uint8_t*> (other.getData()) + from, static_cast<const uint8_t*> (other.getData()) + other.getSize());
                    break;
                }
            }
        }
        return juce::MemoryBlock (b.data(), b.size());
    }

private:
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }
    std::mt19937 rng;
};
} // namespace

TEST (StateFuzz, MutatedStatesNeverCrashHangOrLetNonFiniteValuesIn)
{
    const char* env = std::getenv ("HT_FUZZ_INPUTS");
    const long inputs = env != nullptr ? std::max (1L, std::atol (env)) : 40000L;
    const auto corpus = makeCorpus();

    HalvexTovrinAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 0);
    juce::MidiBuffer midi;
    Mutator mutator (20240601u);
    long accepted = 0;
    double slowest = 0.0;

    const auto start = std::chrono::steady_clock::now();
    auto before = stateOf (p);
    for (long n = 0; n < inputs; ++n)
    {
        const auto bytes = mutator.mutate (corpus);
        const auto t0 = std::chrono::steady_clock::now();
        const auto tree = ParameterManager::readState (bytes.getData(), bytes.getSize());
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        slowest = std::max (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        const auto after = stateOf (p);

        if (tree.has_value())
        {
            ++accepted;
            const auto reference = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (reference.isEquivalentTo (*tree)) << "input " << n;
            ASSERT_TRUE (ParameterManager::readState (after.getData(), after.getSize()).has_value()) << "input " << n << ": unreadable save";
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
