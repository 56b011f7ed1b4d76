// processBlock must never touch the heap: a counting global operator new catches any allocation
// made on this thread while a block is processed.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (Realtime, ProcessBlockNeverAllocates)
{
    HalvexTovrinAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 512 })
        {
            processor.prepareToPlay (sampleRate, blockSize);
            juce::AudioBuffer<float> stereo (2, blockSize);
            juce::AudioBuffer<float> mono (1, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < 200; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = (float) std::sin (0.01 * (b * blockSize + i));
                    stereo.setSample (0, i, s);
                    stereo.setSample (1, i, -s);
                    mono.setSample (0, i, s);
                }
                // Jumps of the position arm beat resets; the transport stops now and then.
                playHead.playing = (b % 50) != 49;
                if (b % 37 == 0)
                    playHead.ppq -= 0.5;

                const long before = allocations.load();
                {
                    const CountAllocations scope;
                    processor.processBlock (b % 5 == 4 ? mono : stereo, midi);
                }
                ASSERT_EQ (allocations.load() - before, 0) << "rate " << sampleRate << " block " << blockSize << " #" << b;
                playHead.advance (blockSize, sampleRate);
            }
        }
    }
}

TEST (Realtime, ParameterChangesOfEveryKindAllocateNothingOnTheAudioThread)
{
    HalvexTovrinAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    auto& state = *processor.parameterManager.apvts;

    // Bool, choice, float with steps, the log-mapped frequencies and both sides of the link.
    const char* ids[] = { "delayActive", "reverbType", "delayOneTime", "masterMix", "filterLPFFreq", "delayDampFreq",
                          "delayOneFb", "delayTwoFb", "feedbackLink", "power", "host_bypass", "duckerRel" };
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.02 * (b * 64 + i)));
            buffer.setSample (1, i, 0.5f);
        }
        // Changes made by another part of the host between blocks...
        for (size_t k = 0; k < std::size (ids); ++k)
            if ((b + (int) k) % 3 == 0)
                state.getParameter (ids[k])->setValueNotifyingHost ((float) ((b * 7 + (int) k * 13) % 101) / 100.0f);
        // ...with the link on for the first half, so the audio thread moves partners too.
        if (b < 200)
            state.getParameter ("feedbackLink")->setValueNotifyingHost (1.0f);

        const long before = allocations.load();
        {
            const CountAllocations scope;
            // ...and host automation arriving on the audio thread itself, links included.
            if (b % 2 == 0)
            {
                state.getParameter ("delayOneFb")->setValueNotifyingHost ((float) (b % 50) / 50.0f);
                state.getParameter ("masterWidth")->setValueNotifyingHost ((float) (b % 10) / 10.0f);
            }
            processor.processBlock (buffer, midi);
        }
        ASSERT_EQ (allocations.load() - before, 0) << "block " << b;
        playHead.advance (64, 48000.0);
    }
}
