// Two threads change parameters of every kind, both sides of the feedback link and its switch,
// and save and restore states, while blocks are processed. Built and run under ThreadSanitizer.
#include "processor/PluginProcessor.h"
#include "support/SetParameter.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (ParameterStress, TwoWritersAndTheAudioThreadAgreeInTheEnd)
{
    HalvexTovrinAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);

    auto& state = *processor.parameterManager.apvts;
    auto& fbOne = *state.getParameter (ParameterIDs::delayOneFb);
    auto& fbTwo = *state.getParameter (ParameterIDs::delayTwoFb);
    auto& link = *state.getParameter (ParameterIDs::feedbackLink);
    auto& mix = *state.getParameter (ParameterIDs::masterMix);
    auto& lpf = *state.getParameter (ParameterIDs::filterLPFFreq);
    auto& type = *state.getParameter (ParameterIDs::reverbType);
    auto& clip = *state.getParameter (ParameterIDs::distortionType);
    auto& delayActive = *state.getParameter (ParameterIDs::delayActive);
    auto& power = *state.getParameter (ParameterIDs::power);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    constexpr int iterations = 10000;
    std::atomic<int> running { 2 };

    std::thread first ([&] {
        for (int i = 0; i < iterations; ++i)
        {
            setPlain (fbOne, (float) (i % 990) * 0.1f);
            setPlain (mix, (float) (i % 100));
            setPlain (type, (float) (i % 3));
            setPlain (delayActive, (float) (i % 2));
            if (i % 97 == 0)
                setPlain (link, (float) ((i / 97) % 2));
        }
        setPlain (link, 1.0f);
        --running;
    });

    std::thread second ([&] {
        for (int i = 0; i < iterations; ++i)
        {
            setPlain (fbTwo, (float) (989 - i % 990) * 0.1f);
            setPlain (lpf, 20.0f + (float) (i % 1000) * 19.0f);
            setPlain (clip, (float) (i % 2));
            setPlain (power, (float) ((i / 3) % 2));
            if (i % 250 == 0)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
            }
            if (i % 1000 == 999)
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
        }
        --running;
    });

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    int blocks = 0;
    while (running.load() > 0 || blocks < 10)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.1f * (float) std::sin (0.01 * i));
            buffer.setSample (1, i, 0.1f);
        }
        processor.processBlock (buffer, midi);
        playHead.advance (64, 48000.0);
        ++blocks;
    }
    first.join();
    second.join();
    processor.processBlock (buffer, midi);

    // Whatever the interleaving: both threads end with the link on (the first switches it on, the
    // state the second restores holds it on); every move made with the link on joins the pair,
    // also one made on one thread while the other restores the state; so the pair ends joined.
    auto& m = processor.parameterManager;
    EXPECT_EQ (m.getValue (ParameterIDs::feedbackLink), 1.0f);
    EXPECT_EQ (m.getValue (ParameterIDs::delayOneFb), m.getValue (ParameterIDs::delayTwoFb)) << "the link ended on, so the pair ended equal";
    auto& e = processor.effect;
    EXPECT_DOUBLE_EQ (e.delayOne.left.feedback, (double) m.getValue (ParameterIDs::delayOneFb) / 100.0);
    EXPECT_DOUBLE_EQ (e.delayTwo.right.feedback, (double) m.getValue (ParameterIDs::delayTwoFb) / 100.0);
    EXPECT_DOUBLE_EQ (e.masterMix, (double) m.getValue (ParameterIDs::masterMix) / 100.0);
    EXPECT_EQ (e.reverbType, (int) m.getValue (ParameterIDs::reverbType));
    EXPECT_EQ (e.distortionType, (int) m.getValue (ParameterIDs::distortionType));
    EXPECT_EQ (e.delayActive, m.getValue (ParameterIDs::delayActive) > 0.5f);
    EXPECT_EQ (processor.powerOn, m.getValue (ParameterIDs::power) > 0.5f);
    EXPECT_NEAR (e.filterLPF.stages[0].settings.frequency, (double) m.getValue (ParameterIDs::filterLPFFreq), 1e-3);
    EXPECT_EQ (m.audioFifo.getNumPending(), 0);
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));

    // And the link still works once the threads are done.
    setPlain (fbTwo, 42.0f);
    EXPECT_EQ (m.getValue (ParameterIDs::delayOneFb), 42.0f);
}
