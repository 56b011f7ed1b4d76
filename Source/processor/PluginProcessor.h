#pragma once

// HalvexTovrinAudioProcessor: the plug-in instance the format wrappers drive.
//
// Owns the 49 parameter records, the effect chain and the parameter manager, answers the host's
// questions, applies the parameter changes at the start of every block, runs every audio block
// through the chain sample by sample in double precision, reads tempo and position from the host
// once per block, and saves and restores the state.
// Threads: processBlock on the host's audio thread (never allocates, never locks); prepareToPlay
// on a host thread while no block runs; state calls on whatever thread the host uses.

#include "../engine/KalvoEffect.h"
#include "ParameterManager.h"

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

class HalvexTovrinAudioProcessor : public juce::AudioProcessor
{
public:
    HalvexTovrinAudioProcessor();
    ~HalvexTovrinAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static constexpr int numParameters = 49;

    // One record per parameter in host order, filled once by the constructor (ParameterSet.cpp).
    std::array<ParameterManager::ParamData, numParameters> parameterRecords;

    // Last values of the power and host-bypass parameters; the effect runs while power is on and
    // the host does not bypass it.
    bool powerOn = true;
    bool hostBypass = false;

    KalvoEffect effect;
    ParameterManager parameterManager;

private:
    void fillParameterRecords();
    void readPlayHead();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexTovrinAudioProcessor)
};
