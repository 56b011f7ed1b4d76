/*
 * Drives the complete processor the way a host does and checks both the audio that comes out and
 * the values the effect holds afterwards. Every fixture test starts with a new processor, already
 * prepared at 48 kHz for blocks of 512. A test typically sets a parameter or the play head, pushes
 * audio through processBlocks and then reads the effect's fields directly. The play head moves on
 * after each block, so a position set by a test holds for the first block only.
 */
#include "processor/PluginProcessor.h"
#include "support/SetParameter.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
struct ProcessorFixture : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<HalvexTovrinAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // Processes `blocks` blocks; a fill value (if given) is written into every sample first, so
    // each block starts from the same input rather than from the previous block's output.
    void processBlocks (juce::AudioBuffer<float>& buffer, int blocks, std::optional<float> fill = {})
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (fill)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), *fill, buffer.getNumSamples());
            processor->processBlock (buffer, midi);
            // Advances by the buffer's own length, not by blockSize, so one-sample and empty
            // buffers keep the transport in step with the audio.
            playHead.advance (buffer.getNumSamples(), sampleRate);
        }
    }

    double sampleRate = 48000.0;
    int blockSize = 512;
    TestPlayHead playHead;
    // Declared after playHead, so it is destroyed first: the processor is given a plain pointer to
    // the play head and must not outlive it.
    std::unique_ptr<HalvexTovrinAudioProcessor> processor;
};
} // namespace

TEST_F (ProcessorFixture, AnswersTheHostsQuestions)
{
    EXPECT_EQ (processor->getName(), "Tovrin");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Selecting a program that does not exist must leave the index at 0, and names are a single
    // space even for indices out of range, such as -1 and 99.
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    for (int i : { -1, 0, 1, 99 })
        EXPECT_EQ (processor->getProgramName (i), " ");
    processor->changeProgramName (0, "x");
    EXPECT_EQ (processor->getProgramName (0), " ");

    // Asserted rather than expected, because the lines below dereference bus 0 in each direction.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabled());
}

TEST_F (ProcessorFixture, PreparePassesTheSampleRate)
{
    // SetUp has already prepared at 48 kHz, so this second call also shows that a new rate
    // replaces the old one.
    processor->prepareToPlay (96000.0, 64);
    EXPECT_EQ (processor->effect.sampleRate, 96000.0);
    EXPECT_EQ (processor->effect.beatPhase.sampleRate, 96000.0);
}

TEST_F (ProcessorFixture, MonoLayoutFeedsBothSidesAndGetsTheLeftOutput)
{
    setPlain (processor->parameterManager, ParameterIDs::masterMix, 0.0f);
    juce::AudioBuffer<float> mono (1, blockSize);
    // 200 blocks of 512 are 102400 samples, about 2.1 s; only the last sample is compared, which
    // leaves time for a gradual move to the dry signal.
    processBlocks (mono, 200, 0.25f);
    EXPECT_NEAR (mono.getSample (0, blockSize - 1), 0.25f, 1e-6f);
    EXPECT_GT (processor->effect.getNormalizedMeterValue (0, 1), 0.0f) << "the right input saw the mono channel";
}

TEST_F (ProcessorFixture, OutputChannelsWithoutAnInputAreCleared)
{
    // One input and two outputs: channel 1 arrives holding 0.5 that no input supplied, and it must
    // leave as exact silence.
    processor->setPlayConfigDetails (1, 2, sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.5f);
    processBlocks (buffer, 1);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);
}

TEST_F (ProcessorFixture, BadBuffersAndPlayHeadsNeitherCrashNorStick)
{
    // No channels, no samples, a play head that reports nothing, tempo 0 and garbage tempos.
    juce::AudioBuffer<float> none (0, 0);
    processBlocks (none, 2);
    juce::AudioBuffer<float> empty (2, 0);
    processBlocks (empty, 2);

    playHead.available = false;
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    processBlocks (buffer, 2);
    EXPECT_EQ (processor->effect.msPerBeat, 60000.0 / 120.0) << "no position reported: the defaults apply";

    playHead.available = true;
    // Used unchecked, 0 would give an infinite beat length and -120 a negative one; 500 ms is the
    // beat at 120 BPM.
    for (double bpm : { 0.0, -120.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        playHead.bpm = bpm;
        processBlocks (buffer, 2);
        EXPECT_EQ (processor->effect.msPerBeat, 500.0) << bpm;
        const double p = processor->effect.beatPhase.phaseAt (0);
        // NaN fails both comparisons, so this range check rejects it as well.
        EXPECT_TRUE (p >= 0.0 && p < 1.0) << bpm;
    }

    // A valid tempo again, so that the position is the only bad value in this step.
    playHead.bpm = 120.0;
    playHead.ppq = std::nan ("");
    processBlocks (buffer, 2);
    EXPECT_TRUE (std::isfinite (processor->effect.barPhase.phase));
    playHead.ppq = 0.0;

    // Non-finite samples in: finite samples out, and the chain recovers at once.
    setPlain (processor->parameterManager, ParameterIDs::masterMix, 0.0f);
    for (int i = 0; i < blockSize; ++i)
    {
        buffer.setSample (0, i, i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
        buffer.setSample (1, i, -std::numeric_limits<float>::infinity());
    }
    processBlocks (buffer, 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    // Any NaN or infinity kept in a running state would still show in these later blocks, although
    // their input is finite.
    processBlocks (buffer, 300, 0.1f);
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 0.1f, 1e-6f);
    EXPECT_TRUE (std::isfinite (processor->effect.getNormalizedMeterValue (1, 0)));
}

TEST_F (ProcessorFixture, WithoutAPlayHeadTheConstructionValuesStay)
{
    // Unlike a play head that reports no position, which yields 500 ms above, a null one leaves
    // the beat length at its initial 0.
    processor->setPlayHead (nullptr);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    processBlocks (buffer, 4);
    EXPECT_EQ (processor->effect.msPerBeat, 0.0);
    EXPECT_EQ (processor->effect.beatPhase.bpm, 120.0);
    EXPECT_EQ (processor->effect.delayOne.left.bpm, 120.0);
}

TEST_F (ProcessorFixture, AHostInThreeFourStillGetsFourFourPhases)
{
    playHead.numerator = 3;
    playHead.denominator = 4;
    playHead.ppq = 3.0; // beat 4 of a 4/4 bar, the start of bar 2 in 3/4
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    processBlocks (buffer, 1);
    // Position 3.0 over four beats is 0.75 of a bar, where a 3/4 bar would give 0; being a whole
    // beat, it puts the beat phase at 0.
    EXPECT_DOUBLE_EQ (processor->effect.barPhase.phaseAt (0), 0.75);
    EXPECT_DOUBLE_EQ (processor->effect.beatPhase.phaseAt (0), 0.0);
    EXPECT_EQ (processor->effect.barPhase.numerator, 4.0);
    EXPECT_EQ (processor->effect.barPhase.denominator, 4.0);
}

TEST_F (ProcessorFixture, ProcessingBeforePrepareLeavesTheAudioAlone)
{
    // The fixture's processor is already prepared, so this needs its own; one non-zero sample is
    // enough to tell untouched audio from cleared audio.
    auto fresh = std::make_unique<HalvexTovrinAudioProcessor>();
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    fresh->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}
