#pragma once

// The parameter manager's link machinery that its two sources share (ParameterManager.cpp creates
// the host parameters, ParameterLinks.cpp runs the links): the host parameters that tell the
// manager of their own value changes, and the reporter that tells the host of a partner a link
// moved. Not for use outside the manager.
//
// A linked parameter behaves as the framework's own class of its kind; it only adds a hook in the
// parameter's own value change, which the framework runs before it takes the parameter's listener
// locks (ParameterManager.h says why the links run there). Only the parameters a link names carry
// one. Any thread that sets a parameter runs the hook; it never locks or allocates.

#include "ParameterManager.h"

#include <atomic>
#include <cmath>
#include <utility>

class ParameterManager::LinkHook
{
public:
    virtual ~LinkHook() = default;

    void detach() noexcept { manager.store (nullptr, std::memory_order_release); }

protected:
    LinkHook (ParameterManager& owner, int slotIndex, float initialValue) : manager (&owner), index (slotIndex), lastValue (initialValue) {}

    // The framework calls this for every set, also one to the value the parameter already holds
    // (a host sending back what it stored); only a change moves a link.
    void moved (float newValue)
    {
        const float before = lastValue.exchange (newValue, std::memory_order_acq_rel);
        if (before == newValue || (std::isnan (before) && std::isnan (newValue)))
            return;
        if (auto* m = manager.load (std::memory_order_acquire))
            m->valueMoved (index);
    }

private:
    std::atomic<ParameterManager*> manager;
    const int index;
    std::atomic<float> lastValue;
};

namespace ParameterLinks
{
// A host parameter's current plain value as a float: a switch 0 or 1, a choice its index.
inline float plainOf (const juce::AudioParameterFloat& p) noexcept { return p.get(); }
inline float plainOf (const juce::AudioParameterBool& p) noexcept { return p.get() ? 1.0f : 0.0f; }
inline float plainOf (const juce::AudioParameterInt& p) noexcept { return (float) p.get(); }
inline float plainOf (const juce::AudioParameterChoice& p) noexcept { return (float) p.getIndex(); }

// The framework's parameter class Base, taking Base's own constructor arguments after the
// manager and the slot; Value is the type Base hands to its valueChanged.
template <typename Base, typename Value>
class LinkedParameter : public Base, public ParameterManager::LinkHook
{
public:
    template <typename... BaseArguments>
    LinkedParameter (ParameterManager& owner, int slotIndex, BaseArguments&&... arguments)
        : Base (std::forward<BaseArguments> (arguments)...), LinkHook (owner, slotIndex, plainOf (static_cast<const Base&> (*this)))
    {
    }

private:
    void valueChanged (Value newValue) override { moved ((float) newValue); }
};

using LinkedBool = LinkedParameter<juce::AudioParameterBool, bool>;
using LinkedInt = LinkedParameter<juce::AudioParameterInt, int>;
using LinkedChoice = LinkedParameter<juce::AudioParameterChoice, int>;

// Behaves as the parameter state's own float parameter, which cannot be derived from: unsnapped
// default, steps from the range, discreteness from the attributes. Takes that parameter's
// arguments.
class LinkedFloat final : public LinkedParameter<juce::AudioParameterFloat, float>
{
public:
    LinkedFloat (ParameterManager& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName,
                 juce::NormalisableRange<float> r, float def, const juce::AudioProcessorValueTreeStateParameterAttributes& attributes)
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
} // namespace ParameterLinks

// Reports link moves to the host from the message thread: at its next turn for a move posted to
// it, by a timer for one made on the audio thread (where posting a message could lock or
// allocate).
class ParameterManager::LinkReporter final : private juce::AsyncUpdater, private juce::Timer
{
public:
    explicit LinkReporter (ParameterManager& owner) : manager (owner) { startTimerHz (30); }
    ~LinkReporter() override
    {
        stopTimer();
        cancelPendingUpdate();
    }

    void post() noexcept { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { manager.reportLinkMoves(); }
    void timerCallback() override { manager.reportLinkMoves(); }

    ParameterManager& manager;
};
