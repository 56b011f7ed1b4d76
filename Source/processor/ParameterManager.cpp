#include "ParameterManager.h"

#include "ParameterLinks.h"

#include <cmath>
#include <utility>

// One listener per slot. It already knows its index, so a change goes straight to changedAt
// without the ID lookup that parameterChanged needs.
class ParameterManager::Forwarder final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Forwarder (ParameterManager& owner, int slotIndex) : manager (owner), index (slotIndex) {}

    void parameterChanged (const juce::String&, float newValue) override { manager.changedAt (index, newValue); }

private:
    ParameterManager& manager;
    const int index;
};

//==============================================================================
namespace
{
// The flags set on this thread. A thread holds one entry per manager loading a state on it, so a
// handful at most; should more ever be set, every flag reads as set on that thread (the links
// stay held off) until they are cleared again.
struct FlagsOfThisThread
{
    static constexpr int capacity = 16;
    const void* items[capacity];
    int count = 0;
    int overflow = 0;
};
// A ThreadFlag is found here by its address, so the same flag can be set on one thread and clear
// on another at the same moment.
thread_local FlagsOfThisThread flagsOfThisThread;
} // namespace

bool ParameterManager::ThreadFlag::load() const noexcept
{
    const auto& f = flagsOfThisThread;
    if (f.overflow > 0)
        return true;
    for (int i = 0; i < f.count; ++i)
        if (f.items[i] == this)
            return true;
    return false;
}

void ParameterManager::ThreadFlag::store (bool value) noexcept
{
    auto& f = flagsOfThisThread;
    // A flag that is already listed is not added a second time, so a single store of false clears
    // it however often it was set.
    for (int i = 0; i < f.count; ++i)
    {
        if (f.items[i] != this)
            continue;
        // The last entry fills the gap, so the order is not kept: clearing A in { A, B, C } leaves
        // { C, B }.
        if (! value)
            f.items[i] = f.items[--f.count];
        return;
    }
    if (! value)
    {
        if (f.overflow > 0)
            --f.overflow;
        return;
    }
    if (f.count < FlagsOfThisThread::capacity)
        f.items[f.count++] = this;
    else
        ++f.overflow;
}

bool ParameterManager::ThreadFlag::exchange (bool value) noexcept
{
    // Two separate steps are enough, because no other thread can touch this thread's list between
    // them. The old value lets a nested load put back what it found instead of clearing the flag
    // under the outer one.
    const bool before = load();
    store (value);
    return before;
}

//==============================================================================
ParameterManager::UpdateFifo::UpdateFifo (int numSlots)
    : flags (new std::atomic<bool>[(size_t) juce::jmax (0, numSlots)]), capacity (juce::jmax (0, numSlots))
{
    // Before C++20 a default-constructed std::atomic holds no defined value, so each flag is set
    // explicitly.
    for (int i = 0; i < capacity; ++i)
        flags[(size_t) i].store (false, std::memory_order_relaxed);
}

void ParameterManager::UpdateFifo::push (int index) noexcept
{
    // Release: the value the framework stored before telling the manager is visible to the pop.
    if (index >= 0 && index < capacity)
    {
        flags[(size_t) index].store (true, std::memory_order_release);
        // After the flag: a drain that sees this sees the flag.
        anyPushed.store (true, std::memory_order_release);
    }
}

bool ParameterManager::UpdateFifo::takeAnyPushed() noexcept
{
    return anyPushed.load (std::memory_order_relaxed) && anyPushed.exchange (false, std::memory_order_acq_rel);
}

bool ParameterManager::UpdateFifo::isPending (int index) const noexcept
{
    return index >= 0 && index < capacity && flags[(size_t) index].load (std::memory_order_acquire);
}

int ParameterManager::UpdateFifo::getNumPending() const noexcept
{
    int n = 0;
    for (int i = 0; i < capacity; ++i)
        n += flags[(size_t) i].load (std::memory_order_relaxed) ? 1 : 0;
    return n;
}

//==============================================================================
ParameterManager::ParameterManager() : linkRunner (std::make_unique<LinkRunner> (*this, links, loadingState, ownStateLock)) {}

ParameterManager::~ParameterManager()
{
    // First: no linked parameter reaches the links from here on.
    linkRunner.reset();
    if (apvts != nullptr)
        for (auto& slot : slots)
            apvts->removeParameterListener (slot.record->paramId, slot.forwarder.get());
}

void ParameterManager::addLink (LinkInfo link) { links.add (std::move (link)); }

void ParameterManager::setStateLock (juce::CriticalSection& lock) noexcept
{
    stateLock = &lock;
    linkRunner->setStateLock (lock);
}

void ParameterManager::init (juce::AudioProcessor& processor, const std::vector<ParamData>& records, const juce::Identifier& stateType)
{
    slots.reserve (records.size());
    for (const auto& record : records)
        addParam (record);

    std::vector<LinkRunner::Member> members;
    members.reserve (slots.size());
    for (const auto& slot : slots)
        members.push_back ({ slot.record, slot.parameter });
    linkRunner->init (std::move (members));

    apvts = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, stateType, std::move (layout));
    linkRunner->attachState (*apvts);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        slot.raw = apvts->getRawParameterValue (slot.record->paramId);
        slot.forwarder = std::make_unique<Forwarder> (*this, (int) i);
        apvts->addParameterListener (slot.record->paramId, slot.forwarder.get());
    }
}

// The host parameter of a record, by kind, with an empty unit label and the record's text
// functions; linked (its value changes hooked) when `hooked`.
std::unique_ptr<juce::RangedAudioParameter> ParameterManager::createParameter (const ParamData& record, int index, bool hooked)
{
    const juce::ParameterID pid { record.paramId, 1 };
    auto* const linkOwner = hooked ? linkRunner.get() : nullptr;
    using R = LinkRunner;

    switch (record.type)
    {
        case ParamData::Bool:
            return R::makeParameter<juce::AudioParameterBool, R::LinkedBool> (linkOwner, index, pid, record.name, record.defaultValue != 0.0f,
                                                                              juce::AudioParameterBoolAttributes()
                                                                                  .withLabel ({})
                                                                                  .withStringFromValueFunction (record.boolToText)
                                                                                  .withValueFromStringFunction (record.textToBool));
        case ParamData::Int:
            return R::makeParameter<juce::AudioParameterInt, R::LinkedInt> (linkOwner, index, pid, record.name, (int) record.range.start,
                                                                            (int) record.range.end, (int) record.defaultValue,
                                                                            juce::AudioParameterIntAttributes()
                                                                                .withLabel ({})
                                                                                .withStringFromValueFunction (record.choiceToText)
                                                                                .withValueFromStringFunction (record.textToChoice));
        case ParamData::Choice:
            return R::makeParameter<juce::AudioParameterChoice, R::LinkedChoice> (linkOwner, index, pid, record.name, record.choices,
                                                                                  (int) record.defaultValue,
                                                                                  juce::AudioParameterChoiceAttributes()
                                                                                      .withLabel ({})
                                                                                      .withStringFromValueFunction (record.choiceToText)
                                                                                      .withValueFromStringFunction (record.textToChoice));
        case ParamData::Float:
        default:
        {
            auto toText = [fn = record.valueToText] (float v, int) { return fn (v, 100); };
            return R::makeParameter<juce::AudioProcessorValueTreeState::Parameter, R::LinkedFloat> (
                linkOwner, index, pid, record.name, record.range, record.defaultValue,
                juce::AudioProcessorValueTreeStateParameterAttributes()
                    .withLabel ({})
                    .withStringFromValueFunction (toText)
                    .withValueFromStringFunction (record.textToValue)
                    .withMeta (record.isMetaParameter)
                    .withAutomatable (record.isAutomatable)
                    .withDiscrete (record.isDiscrete)
                    .withCategory ((juce::AudioProcessorParameter::Category) record.category)
                    .withBoolean (false));
        }
    }
}

void ParameterManager::addParam (ParamData record)
{
    if (record.type == ParamData::Float)
    {
        if (! record.valueToText)
            record.valueToText = [copy = record] (float v, int) { return juce::String (v, 1) + copy.label; };
        if (! record.textToValue)
            record.textToValue = [] (const juce::String& text) { return ParameterManager::leadingNumber (text); };
    }
    else if (record.type == ParamData::Choice)
    {
        if (! record.choiceToText)
            record.choiceToText = [copy = record] (int index, int) {
                return index >= 0 && index < copy.choices.size() ? copy.choices[index] : juce::String();
            };
        if (! record.textToChoice)
            record.textToChoice = [choices = record.choices] (const juce::String& text) {
                for (int i = 0; i < choices.size(); ++i)
                    if (choices[i].equalsIgnoreCase (text))
                        return i;
                return 0;
            };
    }

    // Hosts get no unit label; the unit reaches them through the text functions only.
    const auto label = record.label;
    record.label = {};

    for (const auto& link : links)
        if (record.paramId == link.paramA || record.paramId == link.paramB || record.paramId == link.linkParamId)
            record.isMetaParameter = true;

    const bool isNew = paramMap.find (record.paramId) == paramMap.end();
    const int index = isNew ? (int) slots.size() : -1;
    auto parameter = createParameter (record, index, isNew && record.isMetaParameter);
    auto* const created = parameter.get();
    layout.add (std::move (parameter));

    if (isNew)
    {
        auto& stored = paramMap.emplace (record.paramId, record).first->second;
        indexById.emplace (record.paramId, index);
        Slot slot;
        slot.record = &stored;
        slot.parameter = created;
        slots.push_back (std::move (slot));
        // So the first block applies every parameter.
        audioFifo.push (index);
    }

    record.label = label;
}

int ParameterManager::indexOf (const juce::String& parameterID) const
{
    const auto it = indexById.find (parameterID);
    return it == indexById.end() ? -1 : it->second;
}

void ParameterManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = indexOf (parameterID);
    if (index >= 0)
        changedAt (index, newValue);
}

void ParameterManager::changedAt (int index, float newValue) noexcept
{
    // During a preset load lastValue keeps the value from before it, which
    // restoreValuesNotInPresets needs. Outside one it follows the parameter, but only after the
    // link hook has run, so applyLink can still read it as the value before the move. The flag
    // below is raised in both cases, as the chain has to hear loaded values too.
    if (! loadingPreset.load (std::memory_order_acquire))
        slots[(size_t) index].record->lastValue = newValue;
    audioFifo.push (index);
}

void ParameterManager::applyUpdates() noexcept
{
    linkRunner->noteAudioThread();
    // A block in which nothing changed costs this one look.
    if (! audioFifo.takeAnyPushed())
        return;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (! audioFifo.pop ((int) i))
            continue;
        const auto& slot = slots[i];
        const float value = slot.raw != nullptr ? slot.raw->load (std::memory_order_relaxed) : 0.0f;
        // A host that sends NaN automation must not reach the chain; the last good setting stays.
        if (std::isfinite (value) && slot.record->callback)
            slot.record->callback (value);
    }
}

// An unknown ID, or a call before init, gives 0, which cannot be told from a parameter that stands
// at 0.
float ParameterManager::getValue (const juce::String& parameterID) const
{
    if (apvts != nullptr)
        if (auto* raw = apvts->getRawParameterValue (parameterID))
            return raw->load();
    return 0.0f;
}

float ParameterManager::getNormalizedValue (const juce::String& parameterID) const
{
    if (apvts != nullptr)
        if (auto* p = apvts->getParameter (parameterID))
            return p->convertTo0to1 (getValue (parameterID));
    return 0.0f;
}

float ParameterManager::plainValueAt (int index) const noexcept
{
    const auto* p = slots[(size_t) index].parameter;
    switch (slots[(size_t) index].record->type)
    {
        case ParamData::Bool: return LinkRunner::plainOf (*static_cast<const juce::AudioParameterBool*> (p));
        case ParamData::Int: return LinkRunner::plainOf (*static_cast<const juce::AudioParameterInt*> (p));
        case ParamData::Choice: return LinkRunner::plainOf (*static_cast<const juce::AudioParameterChoice*> (p));
        case ParamData::Float:
        default: return LinkRunner::plainOf (*static_cast<const juce::AudioParameterFloat*> (p));
    }
}

void ParameterManager::moveParameter (int index, float value, int mode)
{
    auto& slot = slots[(size_t) index];
    float normalised = 0.0f;
    if (mode == LinkInfo::Normalised)
        normalised = juce::jlimit (0.0f, 1.0f, value);
    else
        normalised = slot.parameter->convertTo0to1 (slot.record->range.snapToLegalValue (value));
    slot.parameter->setValueNotifyingHost (normalised);
}

//==============================================================================
juce::ValueTree ParameterManager::getCurrentState()
{
    if (apvts == nullptr)
        return {};

    // copyState flushes what the framework's timer has not yet written; the values are then put
    // in from the parameters themselves, so a parameter the tree lacked, or one the framework did
    // not mark as changed, is saved as it stands too. The copy is private once taken.
    auto copy = [this] {
        const juce::ScopedLock lock (*stateLock);
        return apvts->copyState();
    }();
    // Marks the slots the tree already has an entry for. With slots 0, 1 and 2 and entries for 0
    // and 2, the first loop refreshes those two and the second appends one for slot 1.
    std::vector<bool> written (slots.size(), false);
    for (auto child : copy)
    {
        if (! child.hasType (StateReader::parameterType))
            continue;
        const int index = indexOf (child.getProperty (StateReader::idProperty).toString());
        // An entry whose ID has no slot stays in the copy unchanged and is saved along with the
        // rest.
        if (index < 0 || slots[(size_t) index].raw == nullptr)
            continue;
        child.setProperty (StateReader::valueProperty, savedValueAt ((size_t) index), nullptr);
        written[(size_t) index] = true;
    }
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (written[i] || slots[i].raw == nullptr)
            continue;
        juce::ValueTree child (StateReader::parameterType);
        child.setProperty (StateReader::idProperty, slots[i].record->paramId, nullptr);
        child.setProperty (StateReader::valueProperty, savedValueAt (i), nullptr);
        copy.appendChild (child, nullptr);
    }
    return copy;
}

float ParameterManager::savedValueAt (size_t index) const noexcept
{
    // A host can push NaN into a parameter; saving it would make the whole state unreadable.
    const float v = slots[index].raw->load();
    return std::isfinite (v) ? v : slots[index].record->defaultValue;
}

namespace
{
// The texts a host's automation sends most ("50.0", "-12.5 dB"): blanks, a sign, at most 15
// digits with one point among them, then anything but an exponent or another digit. Their value
// is the digits as a whole number over a power of ten, both exact in a double, so the one
// division rounds it as the framework's correctly rounded reader does. Returns false for any
// other text, which takes that reader.
bool readPlainDecimal (const juce::String& text, float& result) noexcept
{
    auto p = text.getCharPointer();
    while (*p == ' ')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    static constexpr double powersOfTen[] = { 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    double whole = 0.0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (;; ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            if (++digits > 15)
                return false;
            whole = whole * 10.0 + (double) (c - '0');
            decimals += point ? 1 : 0;
        }
        else if (c == '.' && ! point)
            point = true;
        else
            break;
    }
    const auto next = *p;
    // A zero keeps the reader's own sign rule.
    if (digits == 0 || whole == 0.0 || next == 'e' || next == 'E' || next == '.')
        return false;
    const double v = whole / powersOfTen[decimals];
    result = (float) (negative ? -v : v);
    return true;
}
} // namespace

float ParameterManager::leadingNumber (const juce::String& text)
{
    float plain;
    if (readPlainDecimal (text, plain))
        return plain;
    // The framework's reader also accepts "nan", which would become the parameter's value.
    const float v = text.getFloatValue();
    return std::isnan (v) ? 0.0f : v;
}

void ParameterManager::getState (juce::MemoryBlock& destData)
{
    destData.reset();
    const auto tree = getCurrentState();
    // The stream trims the block to the bytes written when it is destroyed, so destData has its
    // final size only once this function has returned.
    juce::MemoryOutputStream out (destData, false);
    tree.writeToStream (out);
}

bool ParameterManager::setState (const void* data, int sizeInBytes)
{
    // A false result, here or from the checks that follow, means that no parameter was touched.
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    const auto tree = StateReader::readState (data, (size_t) sizeInBytes);
    return tree.has_value() && applyState (*tree);
}

bool ParameterManager::applyState (const juce::ValueTree& tree)
{
    if (apvts == nullptr || ! StateReader::isUsableState (tree))
        return false;

    const auto activityBefore = linkRunner->activity();

    {
        const bool wasLoading = loadingState.exchange (true);
        const juce::ScopeGuard restore { [this, wasLoading] { loadingState.store (wasLoading); } };

        // The framework replaces the tree under its own lock and moves every parameter the tree
        // holds; those changes reach the chain through the update flags at the next block.
        {
            const juce::ScopedLock lock (*stateLock);
            apvts->replaceState (tree);
        }
        linkRunner->loadDeltas();
    }

    linkRunner->applyMovedSince (activityBefore);
    return true;
}

bool ParameterManager::applyPresetState (const juce::ValueTree& tree)
{
    // Has changedAt leave lastValue alone while the tree moves the parameters. Those that presets
    // should not change move as well; the caller puts them back with restoreValuesNotInPresets.
    const bool wasLoadingPreset = loadingPreset.exchange (true);
    const juce::ScopeGuard restore { [this, wasLoadingPreset] { loadingPreset.store (wasLoadingPreset); } };
    return applyState (tree);
}

void ParameterManager::restoreValuesNotInPresets()
{
    if (apvts == nullptr)
        return;
    for (const auto& entry : paramMap)
    {
        // If such a parameter stood at 0.3 and the preset's tree moved it to 0.8, its lastValue is
        // still 0.3, and it goes back there.
        if (entry.second.loadFromPreset)
            continue;
        if (auto* parameter = apvts->getParameter (entry.first))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (entry.second.lastValue));
    }
}
