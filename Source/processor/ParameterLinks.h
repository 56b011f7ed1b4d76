#pragma once

// ParameterManager::LinkRunner: the parameter manager's private helper that owns the link runtime:
// the host parameters that tell it of their own value changes, each link's run, the Offset and
// Mirror deltas kept in the state, and the reports to the host of a partner a link moved. It asks
// the manager for two things only, a parameter's plain value (plainValueAt) and a move of one
// (moveParameter); everything else it needs the manager hands it as data when it is set up (the
// links, the flag that holds them off, the records and host parameters by slot, the parameter
// state and its lock). Not for use outside the manager; ParameterManager.h gives the threads and
// locks.
//
// A linked parameter behaves as the framework's own class of its kind; it only adds a hook in the
// parameter's own value change, which the framework runs before it takes the parameter's listener
// locks (ParameterManager.h says why the links run there). Only the parameters a link names carry
// one. Any thread that sets a parameter runs the hook; it never locks or allocates.

#include "ParameterManager.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ParameterManager::LinkRunner
{
public:
    // A registered parameter as the links see it: its record (range, last value) and its host
    // parameter (0..1 conversion, the report).
    struct Member
    {
        const ParamData* record = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
    };

    LinkRunner (ParameterManager& owner, juce::Array<LinkInfo>& linkList, const ThreadFlag& holdOff, juce::CriticalSection& lock);
    ~LinkRunner();

    // Set-up, message thread: the registered parameters in slot order, once they all exist; then
    // the parameter state whose tree keeps the deltas, once it exists.
    void init (std::vector<Member> registered);
    void attachState (juce::AudioProcessorValueTreeState& s) noexcept { parameterState = &s; }
    void setStateLock (juce::CriticalSection& lock) noexcept { stateLock = &lock; }

    // Audio thread, every block: the thread on which a link's move only raises a flag.
    void noteAudioThread() noexcept { audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed); }

    // A link's delta, kept in the state tree under its switch's ID followed by the delta suffix
    // too; loadDeltas reads every link's back from the tree (0 where it holds none).
    void setDelta (LinkInfo& link, float delta) const;
    void loadDeltas();

    // A state load: each link's activity before it; afterwards every link that moved meanwhile
    // has its latest change applied once more.
    std::vector<unsigned> activity() const;
    void applyMovedSince (const std::vector<unsigned>& before);

    // A host parameter of a record: of the framework's class Plain, or, given the runner, of its
    // linked form Linked (same arguments), which then tells the runner of its value changes.
    template <typename Plain, typename Linked, typename... Arguments>
    static std::unique_ptr<juce::RangedAudioParameter> makeParameter (LinkRunner* runner, int index, Arguments&&... arguments)
    {
        if (runner == nullptr)
            return std::make_unique<Plain> (std::forward<Arguments> (arguments)...);
        return std::make_unique<Linked> (*runner, index, std::forward<Arguments> (arguments)...);
    }

    // A host parameter's current plain value as a float: a switch 0 or 1, a choice its index.
    static float plainOf (const juce::AudioParameterFloat& p) noexcept { return p.get(); }
    static float plainOf (const juce::AudioParameterBool& p) noexcept { return p.get() ? 1.0f : 0.0f; }
    static float plainOf (const juce::AudioParameterInt& p) noexcept { return (float) p.get(); }
    static float plainOf (const juce::AudioParameterChoice& p) noexcept { return (float) p.getIndex(); }

    class Hook;
    template <typename Base, typename Value>
    class LinkedParameter;
    class LinkedFloat;
    using LinkedBool = LinkedParameter<juce::AudioParameterBool, bool>;
    using LinkedInt = LinkedParameter<juce::AudioParameterInt, int>;
    using LinkedChoice = LinkedParameter<juce::AudioParameterChoice, int>;

private:
    class Reporter;

    struct LinkState
    {
        int slotA = -1, slotB = -1, slotSwitch = -1;
        std::mutex running;
        std::atomic<int> pending { -1 };
        std::atomic<std::thread::id> owner {};
        // Counts requests and finished runs, so a state load can tell whether the link moved
        // while it ran; lastChanged is the parameter of the latest request.
        std::atomic<unsigned> activity { 0 };
        std::atomic<int> lastChanged { -1 };
    };

    // One run of a link: its pair's slots, the values it computes on after the change (plain, or
    // 0..1 in Normalised mode), the changed parameter's value before the change, which side moved.
    struct LinkMove
    {
        LinkInfo& link;
        int slotA, slotB;
        float previous, a, b;
        bool fromA;
    };

    int slotOf (const juce::String& parameterID) const noexcept;
    void valueMoved (int index);
    void requestLink (int linkIndex, int changedIndex);
    void applyLink (int linkIndex, int changedIndex);
    void switchMoved (const LinkMove& move, bool on);
    void followSame (const LinkMove& move);
    void followOffset (const LinkMove& move);
    void followMirror (const LinkMove& move);
    void followGap (const LinkMove& move);
    void moveAndReport (int index, float value, int mode);
    void reportMoves();

    // Only for its plainValueAt and moveParameter.
    ParameterManager& manager;
    juce::Array<LinkInfo>& links;
    const ThreadFlag& loadingState;
    juce::CriticalSection* stateLock;
    juce::AudioProcessorValueTreeState* parameterState = nullptr;

    std::vector<Member> members;
    // Per member: the links that name it.
    std::vector<std::vector<int>> linksOf;
    std::vector<std::unique_ptr<LinkState>> linkStates;
    std::vector<Hook*> hooks;
    // Per member: moved by a link and not yet reported again.
    std::unique_ptr<std::atomic<bool>[]> unreported;
    // The thread that last ran the manager's applyUpdates.
    std::atomic<std::thread::id> audioThread {};
    std::unique_ptr<Reporter> reporter;

    JUCE_DECLARE_NON_COPYABLE (LinkRunner)
};

class ParameterManager::LinkRunner::Hook
{
public:
    virtual ~Hook() = default;

    void detach() noexcept { runner.store (nullptr, std::memory_order_release); }

protected:
    Hook (LinkRunner& owner, int slotIndex, float initialValue) : runner (&owner), index (slotIndex), lastValue (initialValue)
    {
        owner.hooks.push_back (this);
    }

    // The framework calls this for every set, also one to the value the parameter already holds
    // (a host sending back what it stored); only a change moves a link.
    void moved (float newValue)
    {
        const float before = lastValue.exchange (newValue, std::memory_order_acq_rel);
        if (before == newValue || (std::isnan (before) && std::isnan (newValue)))
            return;
        if (auto* r = runner.load (std::memory_order_acquire))
            r->valueMoved (index);
    }

private:
    std::atomic<LinkRunner*> runner;
    const int index;
    std::atomic<float> lastValue;
};

// The framework's parameter class Base, taking Base's own constructor arguments after the runner
// and the slot; Value is the type Base hands to its valueChanged.
template <typename Base, typename Value>
class ParameterManager::LinkRunner::LinkedParameter : public Base, public Hook
{
public:
    template <typename... BaseArguments>
    LinkedParameter (LinkRunner& owner, int slotIndex, BaseArguments&&... arguments)
        : Base (std::forward<BaseArguments> (arguments)...), Hook (owner, slotIndex, plainOf (static_cast<const Base&> (*this)))
    {
    }

private:
    void valueChanged (Value newValue) override { moved ((float) newValue); }
};

// Behaves as the parameter state's own float parameter, which cannot be derived from: unsnapped
// default, steps from the range, discreteness from the attributes. Takes that parameter's
// arguments.
class ParameterManager::LinkRunner::LinkedFloat final : public LinkedParameter<juce::AudioParameterFloat, float>
{
public:
    LinkedFloat (LinkRunner& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName, juce::NormalisableRange<float> r,
                 float def, const juce::AudioProcessorValueTreeStateParameterAttributes& attributes)
        : LinkedParameter (owner, slotIndex, pid, parameterName, r, def, attributes.getAudioParameterFloatAttributes()),
          unsnappedDefault (r.convertTo0to1 (def)), discrete (attributes.getDiscrete())
    {
    }

    float getDefaultValue() const override { return unsnappedDefault; }
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
    bool isDiscrete() const override { return discrete; }

private:
    const float unsnappedDefault;
    const bool discrete;
};
