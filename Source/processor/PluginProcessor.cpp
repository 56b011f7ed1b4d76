#include "PluginProcessor.h"

#include "../editor/PluginEditor.h"
#include "../presets/PresetManager.h"

#include <algorithm>
#include <cmath>

HalvexTovrinAudioProcessor::HalvexTovrinAudioProcessor() : HalvexTovrinAudioProcessor (defaultPresetRootDirectory()) {}

HalvexTovrinAudioProcessor::HalvexTovrinAudioProcessor (const juce::File& root)
    : juce::AudioProcessor (
        BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetRoot (root)
{
    fillParameterRecords();
    const std::vector<ParameterManager::ParamData> records (parameterRecords.begin(), parameterRecords.end());

    // The link must exist before the records are registered: it marks its parameters as meta.
    ParameterManager::LinkInfo feedback;
    feedback.paramA = ParameterIDs::delayOneFb;
    feedback.paramB = ParameterIDs::delayTwoFb;
    feedback.linkParamId = ParameterIDs::feedbackLink;
    feedback.type = ParameterManager::LinkInfo::Same;
    parameterManager.addLink (feedback);

    parameterManager.setStateLock (stateLock);
    parameterManager.init (*this, records, "tovrin_state");
    bypassParameter = parameterManager.apvts->getParameter (ParameterIDs::host_bypass);

    presetManager = std::make_unique<PresetManager> (*this, parameterManager, getPresetRootDirectory(), ".afx");
    const auto defaultPreset = getPresetUserDirectory().getChildFile ("Default Preset.afx");
    if (defaultPreset.exists())
        presetManager->loadPreset (PresetManager::Preset (defaultPreset, PresetManager::UserCat));
}

HalvexTovrinAudioProcessor::~HalvexTovrinAudioProcessor() = default;

const juce::String HalvexTovrinAudioProcessor::getName() const { return "Tovrin"; }

void HalvexTovrinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    effect.prepare ({ sampleRate, (juce::uint32) maximumExpectedSamplesPerBlock, (juce::uint32) getTotalNumOutputChannels() });
}

void HalvexTovrinAudioProcessor::releaseResources() {}

void HalvexTovrinAudioProcessor::readPlayHead()
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;

    // What the host leaves out takes the usual defaults: 120 bpm, position 0, not playing.
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;

    if (const auto position = host->getPosition())
    {
        if (const auto b = position->getBpm())
            bpm = *b;
        if (const auto p = position->getPpqPosition())
            ppq = *p;
        playing = position->getIsPlaying();
    }

    // A NaN, infinite or negative tempo, or a non-finite position, would put the delays' read
    // positions and the phases out of their ranges: such a value keeps what the last usable block
    // gave. Tempo 0 (a host that knows none) passes on: the delays clamp it to their longest time,
    // the phases and msPerBeat keep their values. The playing state is always taken.
    const bool tempoUsable = bpm >= 0.0 && ! std::isinf (bpm);
    const bool positionUsable = std::isfinite (ppq);

    if (tempoUsable)
    {
        effect.delayOne.setBpm (bpm);
        effect.delayTwo.setBpm (bpm);
    }

    // The chain always counts four quarter notes to the bar, whatever the host's signature.
    for (auto* tracker : { &effect.barPhase, &effect.beatPhase })
    {
        if (positionUsable)
            tracker->ppqPosition = ppq;
        tracker->numerator = 4.0;
        tracker->denominator = 4.0;
        if (tempoUsable)
            tracker->bpm = bpm;
        tracker->isPlaying = playing;
        // Without a usable position the last block's start would be taken again: a jump back.
        if (tempoUsable && positionUsable)
            tracker->updatePosition();
    }

    // A tempo so small that 60000 / bpm overflows would make every beat time infinite.
    if (tempoUsable && bpm > 0.0 && std::isfinite (60000.0 / bpm))
        effect.msPerBeat = 60000.0 / bpm;
}

void HalvexTovrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    parameterManager.applyUpdates();

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());

    readPlayHead();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A host that skips prepareToPlay gets its audio back untouched rather than a read of lines
    // that do not exist yet.
    if (numChannels == 0 || numSamples == 0 || ! effect.isPrepared())
        return;

    // A NaN or infinite sample from the host would stay in the lines and filter states for good.
    // (d - d is 0 exactly for a finite d, NaN otherwise: the test vectorises, std::isfinite does not.)
    auto finite = [] (float s) {
        const double d = s;
        return d - d == 0.0 ? d : 0.0;
    };

    // The chain runs on doubles, a chunk at a time; with any count but two channels the first
    // channel feeds both sides and only it is written back.
    constexpr int chunk = KalvoEffect::maxChunk;
    double left[chunk], right[chunk];
    float* l = buffer.getWritePointer (0);
    float* r = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
            left[i] = finite (l[start + i]);
        if (r != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] = finite (r[start + i]);
        else
            std::copy (left, left + n, right);
        effect.processBlock (left, right, n, start);
        for (int i = 0; i < n; ++i)
            l[start + i] = (float) left[i];
        if (r != nullptr)
            for (int i = 0; i < n; ++i)
                r[start + i] = (float) right[i];
    }
}

double HalvexTovrinAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool HalvexTovrinAudioProcessor::acceptsMidi() const { return false; }
bool HalvexTovrinAudioProcessor::producesMidi() const { return false; }
bool HalvexTovrinAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* HalvexTovrinAudioProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* HalvexTovrinAudioProcessor::createEditor() { return new HalvexTovrinAudioProcessorEditor (*this); }

bool HalvexTovrinAudioProcessor::hasEditor() const { return true; }

int HalvexTovrinAudioProcessor::getNumPrograms() { return 1; }
int HalvexTovrinAudioProcessor::getCurrentProgram() { return 0; }
void HalvexTovrinAudioProcessor::setCurrentProgram (int) {}
const juce::String HalvexTovrinAudioProcessor::getProgramName (int) { return " "; }
void HalvexTovrinAudioProcessor::changeProgramName (int, const juce::String&) {}

// Both under the state lock: the editor writes its scale into the tree from the message thread.
void HalvexTovrinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    parameterManager.getState (destData);
}

// Bytes that hold no valid state leave the current one as it is.
void HalvexTovrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    parameterManager.setState (data, sizeInBytes);
}

juce::var HalvexTovrinAudioProcessor::getStateProperty (const juce::Identifier& name, const juce::var& valueIfMissing) const
{
    const juce::ScopedLock lock (stateLock);
    return parameterManager.apvts->state.getProperty (name, valueIfMissing);
}

void HalvexTovrinAudioProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    // A value the state reader would refuse would make every state saved from now on unreadable.
    if (! StateReader::isStorableRootProperty (name, value))
        return;
    const juce::ScopedLock lock (stateLock);
    auto& state = parameterManager.apvts->state;
    if (state.isValid())
        state.setProperty (name, value, nullptr);
}

juce::File HalvexTovrinAudioProcessor::defaultPresetRootDirectory()
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("Application Support/Halvex/Tovrin/Presets");
#elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("Halvex/Tovrin/Presets");
#else
    // The common data folder here is a system folder that users cannot write.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Halvex/Tovrin/Presets");
#endif
}

juce::File HalvexTovrinAudioProcessor::getPresetRootDirectory() const { return presetRoot; }

juce::File HalvexTovrinAudioProcessor::getPresetUserDirectory() const
{
    auto user = presetRoot.getChildFile ("User");
    user.createDirectory();
    return user;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new HalvexTovrinAudioProcessor(); }
