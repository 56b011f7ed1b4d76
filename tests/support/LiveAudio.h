#pragma once

// A processor played the way a host plays it: an audio thread of its own processes blocks at the
// pace of real time (or as fast as it can when it falls behind, as under a sanitizer), with a play
// head at 120 bpm that moves on by every block. The music is a plucked string on every eighth note,
// louder on the quarters, slightly wider on the right, so the meters, the dry and wet envelopes and
// the ducker all have something to show. It can also stream silence (what a host sends while its
// transport is stopped, with the play head standing still) or white noise, and switch between them
// while it runs. Works on any processor: this plug-in's own, or the built VST3 loaded by a host.

#include "support/TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

class LiveAudio
{
public:
    enum class Signal
    {
        music,
        silence,
        noise
    };

    LiveAudio (juce::AudioProcessor& p, double rate, int block) : processor (p), sampleRate (rate), blockSize (block)
    {
        buffer.setSize (2, blockSize);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~LiveAudio()
    {
        stop();
        processor.setPlayHead (nullptr);
    }

    // One sample of the music at frame `n`: left and right. A plucked string with its octave, so a
    // pixel column of the graph (about two milliseconds) sees a whole period or more.
    static void music (long long n, double rate, float& left, float& right)
    {
        const double t = (double) n / rate;
        const double eighth = 0.25; // seconds at 120 bpm
        const auto step = (long long) (t / eighth);
        const double since = t - (double) step * eighth;
        const double pitch[] = { 440.0, 554.37, 659.26, 554.37 };
        const double amplitude = (step % 2 == 0 ? 0.5 : 0.3) * std::exp (-since / 0.07);
        const double phase = 2.0 * juce::MathConstants<double>::pi * pitch[step % 4] * since;
        auto string = [&] (double offset) { return amplitude * (0.8 * std::sin (phase + offset) + 0.2 * std::sin (2.0 * phase + 3.0 * offset)); };
        left = (float) string (0.0);
        right = (float) string (0.4);
    }

    // Processes `count` blocks at once on the calling thread (no pacing).
    void run (int count)
    {
        for (int i = 0; i < count; ++i)
            processOneBlock();
    }

    void start()
    {
        running = true;
        thread = std::thread ([this] {
            using clock = std::chrono::steady_clock;
            const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
            auto next = clock::now();
            while (running.load())
            {
                processOneBlock();
                next += std::chrono::duration_cast<clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // What the next blocks carry; with silence the transport stands still, as a stopped host's
    // does. Any thread.
    void setSignal (Signal s) { signal = s; }

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    std::atomic<long long> framesDone { 0 };

private:
    void processOneBlock()
    {
        const long long start = framesDone.load();
        const auto now = signal.load();
        playHead.playing = now != Signal::silence;
        for (int i = 0; i < blockSize; ++i)
        {
            float l = 0.0f, r = 0.0f;
            if (now == Signal::music)
                music (start + i, sampleRate, l, r);
            else if (now == Signal::noise)
                l = random.nextFloat() * 0.5f - 0.25f, r = random.nextFloat() * 0.5f - 0.25f;
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }
        processor.processBlock (buffer, midi);
        playHead.advance (blockSize, sampleRate);
        framesDone = start + blockSize;
    }

    TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> running { false };
    std::atomic<Signal> signal { Signal::music };
    juce::Random random { 22 };
    std::thread thread;
};
