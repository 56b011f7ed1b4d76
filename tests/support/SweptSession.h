#pragma once

// A fixed, deterministic session through the processor as a host plays it: noise in blocks of
// changing sizes (1 to 1024 frames), a play head that jumps back, stops, and runs from 240 bpm
// down to 15 bpm (where a dotted quarter reaches the delays' 5 s), and every parameter moved as
// automation would move it: each one in turn held at its lowest value, at its highest, swept up,
// swept down and set at random, for 0.2 s each (long enough for every glide to end on the value
// held), each parameter a step further along that order than the one before it, so a 1 s session
// gives each all five.
// The reverb type is held for the whole session (one session per reverb); the power switch and
// the host's bypass stay on, but for one stretch with the power off.
// Nothing in it depends on the chain's own arithmetic, so the same session gives the same input
// and automation on every build.

#include "processor/PluginProcessor.h"
#include "support/PlainValue.h"
#include "support/TestPlayHead.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SweptSession
{
    // A processor made and set up by the caller's hook (before prepareToPlay) for one reverb type.
    SweptSession (double rate, int reverbType, const std::function<void (HalvexTovrinAudioProcessor&)>& setUp = {})
        : sampleRate (rate), processor (std::make_unique<HalvexTovrinAudioProcessor>()), buffer (2, maxBlock)
    {
        if (setUp)
            setUp (*processor);
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (rate, maxBlock);
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;
            const auto id = ranged->getParameterID();
            if (id == "reverbType")
                setPlain (*ranged, (float) reverbType);
            else if (id == "power")
                power = ranged;
            else if (id != "host_bypass")
                moving.push_back (ranged);
        }
    }

    static constexpr int maxBlock = 1024;
    static constexpr double segmentSeconds = 0.2;

    // Runs `seconds` of the session; after each block `afterBlock` sees the processor and the
    // block's output.
    void run (double seconds, const std::function<void (HalvexTovrinAudioProcessor&, const juce::AudioBuffer<float>&)>& afterBlock)
    {
        static constexpr int sizes[] = { 512, 64, 1, 333, 1024, 127, 17, 256, 700, 2 };
        const long long total = (long long) (seconds * sampleRate);
        long long done = 0;
        for (int block = 0; done < total; ++block)
        {
            const double progress = (double) done / (double) total, now = (double) done / sampleRate;
            automate (now, progress);
            transport (now, progress);

            const int n = (int) std::min<long long> (sizes[block % 10], total - done);
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, loudness (done + i) * (float) (unit() * 2.0 - 1.0));
            processor->processBlock (buffer, midi);
            afterBlock (*processor, buffer);

            playHead.advance (n, sampleRate);
            done += n;
        }
    }

    double sampleRate;
    std::unique_ptr<HalvexTovrinAudioProcessor> processor;
    TestPlayHead playHead;

private:
    // 0 .. 1, the same sequence on every platform.
    double unit() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (state >> 11) * (1.0 / 9007199254740992.0);
    }

    // Mostly moderate noise, a loud burst now and then (the limiter and the clip lights), and
    // stretches of silence (the tails and the denormal flushes).
    float loudness (long long sample) const noexcept
    {
        const long long at = sample % (long long) (0.4 * sampleRate);
        if (at < (long long) (0.01 * sampleRate))
            return 4.0f;
        if (at > (long long) (0.3 * sampleRate))
            return 0.0f;
        return 0.5f;
    }

    void automate (double seconds, double progress)
    {
        for (size_t k = 0; k < moving.size(); ++k)
        {
            const double at = seconds / segmentSeconds;
            const int segment = (int) at;
            const double t = at - (double) segment;
            double v = 0.0;
            switch ((segment + (int) k) % 5)
            {
                case 0: v = 0.0; break;
                case 1: v = 1.0; break;
                case 2: v = t; break;
                case 3: v = 1.0 - t; break;
                default: v = unit(); break;
            }
            if (moving[k]->getValue() != (float) v)
                moving[k]->setValueNotifyingHost ((float) v);
        }
        if (power != nullptr)
        {
            const float on = progress > 0.55 && progress < 0.6 ? 0.0f : 1.0f;
            if (power->getValue() != on)
                power->setValueNotifyingHost (on);
        }
    }

    void transport (double seconds, double progress)
    {
        playHead.bpm = progress < 0.4 ? 240.0 : progress < 0.7 ? 30.0 : progress < 0.85 ? 15.0 : 140.0;
        if (! loopedBack && seconds >= 0.15)
        {
            playHead.ppq -= 0.37; // a loop back to within a beat
            loopedBack = true;
        }
        playHead.playing = ! (progress > 0.3 && progress < 0.35);
    }

    std::vector<juce::RangedAudioParameter*> moving;
    juce::RangedAudioParameter* power = nullptr;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    bool loopedBack = false;
};
