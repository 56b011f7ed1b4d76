#pragma once

// ParameterManager: turns the plug-in's parameter records into host parameters inside a
// juce::AudioProcessorValueTreeState, keeps every record by ID, keeps linked pairs of parameters
// moving together, carries every change to the audio thread, and saves and restores the state.
//
// Threads:
// - A parameter may change on any thread (host automation on the audio thread or a host thread,
//   the editor and the preset loader on the message thread, a host restoring a state). Changes
//   are marked in one atomic flag per parameter, so any number of writers is safe and no change
//   is ever lost; applyUpdates (audio thread only) runs each marked parameter's callback once,
//   with the value current when it runs. Nothing on that path allocates, locks or looks a
//   parameter up by its ID string.
// - A link is applied on the thread that moved one of its parameters, from that parameter's own
//   value change, before the framework takes the parameter's listener locks: moving the partner
//   from inside those locks would take the two parameters' locks in opposite orders depending on
//   which one moved, and two threads moving the two partners at once would deadlock. One thread
//   at a time runs a link; a thread that finds it running leaves its change to that thread and
//   never waits. A value set equal to the one the parameter holds moves nothing.
// - A partner moved by a link is reported to the host again from the message thread, inside one
//   begin/end gesture, once the call that moved it has returned: a format wrapper does not pass on
//   a change made while it is applying the host's own change, and the host would keep showing
//   (and later send back) the partner's old value. A move on any thread but the audio thread is
//   reported at the next turn of the message loop; one on the audio thread (the host's automation
//   while it plays) only raises a flag there, which a timer on the message thread picks up.
// - loadingState holds the links off for the thread doing a state load only. A link moved on
//   another thread while the load runs is applied once more after it, so the load cannot leave a
//   linked pair apart that such a move had joined.
// - getState, setState, applyState and the preset loader's steps run on the message thread or a
//   host thread, never on the audio thread. Every write to the state tree the manager makes (a
//   state replaced, a link delta) and every copy of it it takes (getState, getCurrentState) holds
//   the state lock (setStateLock; the processor gives its own, which the preset manager and the
//   editor share).
//   That lock is always taken before the framework's own (the parameter state's, a parameter's
//   listener lock), never while one of them is held, and never together with a link's run: a
//   delta is read under the state lock and handed to its link after the lock is let go.
//
// State bytes are the framework's binary value-tree stream; StateReader (StateReader.h) is the one
// way outside bytes become a tree, and setState takes only what it accepts.
//
// Sources: ParameterManager.cpp registers the records, creates the host parameters and carries
// the changes and the state; the links run in LinkRunner (ParameterLinks.h), a private helper that
// owns their runtime and asks the manager only for a parameter's plain value (plainValueAt) and
// to move one (moveParameter).

#include "../dsp/RelaxedAtomic.h"
#include "StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    struct ParamData
    {
        enum Type
        {
            Bool = 0,
            Int = 1,
            Float = 2,
            Choice = 3
        };

        int type = Float;
        juce::String name;
        juce::String paramId;
        juce::String label;
        juce::StringArray choices;
        juce::NormalisableRange<float> range;
        float defaultValue = 0.0f;
        bool loadFromPreset = true;
        std::function<juce::String (float, int)> valueToText;
        std::function<float (const juce::String&)> textToValue;
        std::function<juce::String (bool, int)> boolToText;
        std::function<bool (const juce::String&)> textToBool;
        std::function<juce::String (int, int)> choiceToText;
        std::function<int (const juce::String&)> textToChoice;
        bool isMetaParameter = false;
        bool isAutomatable = true;
        bool isDiscrete = false;
        int category = 0;
        std::function<void (float)> callback;
        Kalvo::RelaxedAtomic<float> lastValue;
    };

    struct LinkInfo
    {
        enum Type
        {
            Same = 0,
            Offset = 1,
            Mirror = 2,
            Gap = 3
        };

        // What the link computes on: the plain values, or the 0..1 positions of the two parameters.
        enum Mode
        {
            Plain = 0,
            Normalised = 1
        };

        juce::String paramA;
        juce::String paramB;
        juce::String linkParamId;
        int type = Same;
        int mode = Plain;
        float delta = 0.0f;
        float gap = 0.0f;
        bool busy = false;
    };

    // One "changed" flag per registered parameter. push may run on any number of threads at
    // once; pop belongs to the audio thread. A parameter pushed many times before its pop is
    // taken once, so the queue can neither overflow nor drop a change. The capacity is the
    // number of parameters it can hold (2048 for the manager's queue).
    class UpdateFifo
    {
    public:
        explicit UpdateFifo (int capacity);

        int getCapacity() const noexcept { return capacity; }

        void push (int index) noexcept;
        // Inline: the drain asks it of every parameter in each block in which anything changed.
        bool pop (int index) noexcept
        {
            if (index < 0 || index >= capacity)
                return false;
            auto& flag = flags[(size_t) index];
            return flag.load (std::memory_order_relaxed) && flag.exchange (false, std::memory_order_acq_rel);
        }
        // Whether anything was pushed since the last call; pops nothing. A push that this misses
        // is seen by the next call, so a drain that starts with it loses no change.
        bool takeAnyPushed() noexcept;
        bool isPending (int index) const noexcept;
        int getNumPending() const noexcept;

    private:
        std::unique_ptr<std::atomic<bool>[]> flags;
        std::atomic<bool> anyPushed { false };
        int capacity = 0;
    };

    ParameterManager();
    ~ParameterManager() override;

    void init (juce::AudioProcessor& processor, const std::vector<ParamData>& records, const juce::Identifier& stateType);
    // The lock that serialises writes to the state tree and copies of it; until this is called,
    // the manager uses one of its own.
    void setStateLock (juce::CriticalSection& lock) noexcept;
    juce::CriticalSection& getStateLock() const noexcept { return *stateLock; }
    void addParam (ParamData record);
    void addLink (LinkInfo link);

    // The framework's listener form; the manager's own listeners call the indexed form.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Audio thread, start of every block.
    void applyUpdates() noexcept;

    float getValue (const juce::String& parameterID) const;
    float getNormalizedValue (const juce::String& parameterID) const;

    // Writes the state as it stands at this moment: every parameter's current value is put into
    // a copy of the tree before it is written.
    void getState (juce::MemoryBlock& destData);
    juce::ValueTree getCurrentState();

    // Replaces the state from outside bytes; returns false, changing nothing, unless
    // StateReader::readState accepts them.
    bool setState (const void* data, int sizeInBytes);

    // Makes a checked tree the state: links held off (loadingState) while the framework moves
    // every parameter found in it, then the link deltas read back. Returns false, changing
    // nothing, for a tree StateReader::isUsableState rejects. Used by setState and applyPresetState.
    bool applyState (const juce::ValueTree& tree);

    // The preset loader's two steps. applyPresetState is applyState with loadingPreset held as
    // well, so the records keep their last values from before the load; restoreValuesNotInPresets
    // then sets every parameter whose record has loadFromPreset false back to that last value, in
    // ID order, telling the host. The preset loader's thread: the message thread, or the one
    // building the processor for the default preset.
    bool applyPresetState (const juce::ValueTree& tree);
    void restoreValuesNotInPresets();

    // The leading decimal number of a text (blanks skipped, the rest ignored), 0 when there is
    // none: the default text-to-value function of Float records.
    static float leadingNumber (const juce::String& text);

    // Index of a registered ID in registration order, -1 when unknown (message thread).
    int indexOf (const juce::String& parameterID) const;
    int getNumParameters() const noexcept { return (int) slots.size(); }

    // A flag that each thread sets and reads for itself only; reads and writes never lock or
    // allocate (nested sets of one flag on one thread are undone by restoring the old value).
    class ThreadFlag
    {
    public:
        bool load() const noexcept;
        void store (bool value) noexcept;
        bool exchange (bool value) noexcept;
        ThreadFlag& operator= (bool value) noexcept
        {
            store (value);
            return *this;
        }
        operator bool() const noexcept { return load(); }
    };

    std::atomic<bool> loadingPreset { false };
    ThreadFlag loadingState;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> apvts;
    UpdateFifo audioFifo { 2048 };
    std::map<juce::String, ParamData> paramMap;
    juce::Array<LinkInfo> links;

private:
    class Forwarder;
    class LinkRunner;

    struct Slot
    {
        ParamData* record = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;
        std::unique_ptr<Forwarder> forwarder;
    };

    void changedAt (int index, float newValue) noexcept;
    std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParamData& record, int index, bool hooked);
    float savedValueAt (size_t index) const noexcept;
    // What LinkRunner calls back: a parameter's current plain value (a switch 0 or 1, a choice its
    // index), and a move of one to a plain value snapped to its range (or, mode Normalised, to a
    // 0..1 position), told to the host as the framework's set-value-and-notify does.
    float plainValueAt (int index) const noexcept;
    void moveParameter (int index, float value, int mode);

    juce::CriticalSection ownStateLock;
    juce::CriticalSection* stateLock = &ownStateLock;

    std::vector<Slot> slots;
    std::map<juce::String, int> indexById;
    std::unique_ptr<LinkRunner> linkRunner;

    JUCE_DECLARE_NON_COPYABLE (ParameterManager)
};
