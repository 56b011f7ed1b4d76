#pragma once

// HalvexTovrinAudioProcessor: the plug-in instance the format wrappers drive.
//
// Owns the parameter records (one per ID of ParameterIDs.h), the effect chain and the parameter
// manager, answers the host's questions, applies the parameter changes at the start of every
// block, runs every audio block through the chain sample by sample in double precision, reads
// tempo and position from the host once per block, and saves and restores the state. Owns the preset manager too, which the
// constructor builds last and which then applies the user's "Default Preset.afx".
// Threads: processBlock on the host's audio thread (never allocates, never locks); prepareToPlay
// on a host thread while no block runs; state calls on whatever thread the host uses.

#include "../engine/KalvoEffect.h"
#include "ParameterIDs.h"
#include "ParameterManager.h"

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

class PresetManager;

class HalvexTovrinAudioProcessor : public juce::AudioProcessor
{
public:
    // The preset folders live under the platform's preset root.
    HalvexTovrinAudioProcessor();
    // The preset folders live under `presetRoot` instead (tests give a temporary folder).
    explicit HalvexTovrinAudioProcessor (const juce::File& presetRoot);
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

    // Where presets live on this platform; the folder is not created.
    static juce::File defaultPresetRootDirectory();
    // This instance's preset root; not created.
    juce::File getPresetRootDirectory() const;
    // The root's "User" folder, created when missing.
    juce::File getPresetUserDirectory() const;

    // Serialises every write to the state tree and every copy of it taken for the host: a host
    // may save or restore the state on its own thread while the message thread records the
    // current preset or the editor's scale. Recursive; never taken on the audio thread.
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }

    // A root property of the current state tree (such as the editor's "scale_fac_id"), read or
    // written under the state lock; message thread or host thread, never the audio thread. A
    // value the state could not carry back (a non-finite number, text the framework does not
    // keep intact) is not written.
    juce::var getStateProperty (const juce::Identifier& name, const juce::var& valueIfMissing) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

private:
    // Declared ahead of every member that takes it, so it is built before them and outlives them.
    mutable juce::CriticalSection stateLock;

public:
    static constexpr int numParameters = ParameterIDs::count;

    // One record per parameter in host order, filled once by the constructor (ParameterSet.cpp).
    std::array<ParameterManager::ParamData, numParameters> parameterRecords;

    // Last values of the power and host-bypass parameters; the effect runs while power is on and
    // the host does not bypass it.
    bool powerOn = true;
    bool hostBypass = false;

    KalvoEffect effect;
    ParameterManager parameterManager;
    std::unique_ptr<PresetManager> presetManager;

private:
    void fillParameterRecords();
    void readPlayHead();

    const juce::File presetRoot;
    // The host's bypass parameter, found once: format wrappers ask for it every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexTovrinAudioProcessor)
};
