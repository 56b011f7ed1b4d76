#include "ParameterManager.h"

#include "IntactText.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::String deltaSuffix ("_delta");

// Marker bytes of the framework's var stream.
enum : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Reads one value tree in the framework's binary stream, refusing anything the framework's own
// writer cannot have produced and any text the framework would not keep intact. Counts are
// checked against the bytes left before anything is built, so no claimed size allocates or loops
// beyond the input; depth, totals, properties per node and distinct names are capped.
class StateParser
{
public:
    StateParser (const uint8_t* data, size_t size) noexcept : p (data), end (data + size) {}

    bool readTree (juce::ValueTree& out, int depth)
    {
        if (depth > ParameterManager::maxStateDepth || ++nodes > ParameterManager::maxStateNodes)
            return false;

        juce::Identifier type;
        if (! readName (type))
            return false;

        juce::ValueTree tree { type };

        int numProperties = 0;
        if (! readCount (numProperties) || numProperties > ParameterManager::maxStateNodeProperties)
            return false;
        for (int i = 0; i < numProperties; ++i)
        {
            juce::Identifier name;
            juce::var value;
            if (! readName (name) || ! readVar (value, depth, end))
                return false;
            tree.setProperty (name, std::move (value), nullptr);
        }

        int numChildren = 0;
        if (! readCount (numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;
            if (! readTree (child, depth + 1))
                return false;
            tree.appendChild (child, nullptr);
        }

        out = tree;
        return true;
    }

private:
    bool readCompressedInt (int& out, const uint8_t* limit) noexcept
    {
        if (p >= limit)
            return false;
        const uint8_t sizeByte = *p++;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || limit - p < numBytes)
            return false;

        uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= uint32_t (p[i]) << (8 * i);
        p += numBytes;

        if (v > uint32_t (std::numeric_limits<int>::max()))
            return false;
        out = (sizeByte & 0x80) != 0 ? -int (v) : int (v);
        return true;
    }

    // A count of items that each take at least one of the bytes left.
    bool readCount (int& out, const uint8_t* limit = nullptr) noexcept
    {
        if (limit == nullptr)
            limit = end;
        return readCompressedInt (out, limit) && out >= 0 && out <= limit - p;
    }

    // A type or property name. Each distinct text becomes a pooled identifier once.
    bool readName (juce::Identifier& out)
    {
        const auto* nul = static_cast<const uint8_t*> (std::memchr (p, 0, std::min (size_t (end - p), ParameterManager::maxStateNameBytes + 1)));
        if (nul == nullptr || nul == p)
            return false;
        const std::string_view text (reinterpret_cast<const char*> (p), size_t (nul - p));
        auto found = names.find (text);
        if (found == names.end())
        {
            if ((int) names.size() >= ParameterManager::maxStateNames || ! isIntactText (text.data(), text.size()))
                return false;
            found = names.emplace (text, juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size()))).first;
        }
        out = found->second;
        p = nul + 1;
        return true;
    }

    bool readVar (juce::var& out, int depth, const uint8_t* limit)
    {
        if (++values > ParameterManager::maxStateValues)
            return false;

        int numBytes = 0;
        if (! readCompressedInt (numBytes, limit) || numBytes < 0 || numBytes > limit - p)
            return false;
        if (numBytes == 0)
        {
            out = juce::var();
            return true;
        }

        const uint8_t marker = *p;
        const uint8_t* payload = p + 1;
        const uint8_t* payloadEnd = p + numBytes;
        const auto payloadSize = size_t (numBytes - 1);

        switch (marker)
        {
            case markerInt:
            {
                if (payloadSize != 4)
                    return false;
                out = juce::var ((int) juce::ByteOrder::littleEndianInt (payload));
                break;
            }
            case markerInt64:
            case markerDouble:
            {
                if (payloadSize != 8)
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                if (marker == markerInt64)
                {
                    out = juce::var ((juce::int64) bits);
                }
                else
                {
                    double d = 0.0;
                    std::memcpy (&d, &bits, sizeof (d));
                    out = juce::var (d);
                }
                break;
            }
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
            {
                if (payloadSize != 0)
                    return false;
                out = marker == markerUndefined ? juce::var::undefined() : juce::var (marker == markerBoolTrue);
                break;
            }
            case markerString:
            {
                // The text and its terminating NUL, which must be the only one.
                if (payloadSize == 0 || payload[payloadSize - 1] != 0
                    || ! isIntactText (reinterpret_cast<const char*> (payload), payloadSize - 1))
                    return false;
                out = juce::var (juce::String::fromUTF8 (reinterpret_cast<const char*> (payload), int (payloadSize - 1)));
                break;
            }
            case markerBinary:
            {
                out = juce::var (juce::MemoryBlock (payload, payloadSize));
                break;
            }
            case markerArray:
            {
                if (depth + 1 > ParameterManager::maxStateDepth)
                    return false;
                p = payload;
                int count = 0;
                if (! readCount (count, payloadEnd))
                    return false;
                juce::Array<juce::var> items;
                for (int i = 0; i < count; ++i)
                {
                    juce::var item;
                    if (! readVar (item, depth + 1, payloadEnd))
                        return false;
                    items.add (item);
                }
                if (p != payloadEnd)
                    return false;
                out = juce::var (items);
                break;
            }
            default:
                return false;
        }

        p = payloadEnd;
        return true;
    }

    const uint8_t* p;
    const uint8_t* end;
    int nodes = 0;
    int values = 0;
    // Views into the input, which outlives the parser.
    std::unordered_map<std::string_view, juce::Identifier> names;
};

bool allDoublesFinite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite ((double) v);
    if (const auto* items = v.getArray())
        for (const auto& item : *items)
            if (! allDoublesFinite (item))
                return false;
    return true;
}

// A number the framework narrows to float when it reads it.
bool isFiniteFloat (const juce::var& v)
{
    const double d = (double) v;
    return std::isfinite (d) && std::abs (d) <= (double) FLT_MAX;
}

bool isUsableProperty (const juce::Identifier& name, const juce::var& value, bool isParam, bool isRoot)
{
    if (! allDoublesFinite (value))
        return false;
    if (isParam && name == valueProperty && ! isFiniteFloat (value))
        return false;
    if (isRoot && name.toString().endsWith (deltaSuffix) && ! isFiniteFloat (value))
        return false;
    return true;
}

bool allTextsIntact (const juce::var& v)
{
    if (v.isString())
        return isIntactText (v.toString());
    if (const auto* items = v.getArray())
        for (const auto& item : *items)
            if (! allTextsIntact (item))
                return false;
    return true;
}

bool isUsableNode (const juce::ValueTree& node, bool isRoot)
{
    const bool isParam = node.hasType (paramType);
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        if (! isUsableProperty (name, node.getProperty (name), isParam, isRoot))
            return false;
    }
    for (const auto& child : node)
        if (! isUsableNode (child, false))
            return false;
    return true;
}
} // namespace

//==============================================================================
// Hooks a parameter's own value change, which the framework runs before it takes the
// parameter's listener locks. Only the parameters a link names carry one.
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

namespace
{
// Behaves as the parameter state's own float parameter (unsnapped default, steps from the range,
// the record's discreteness), with the hook.
class LinkedFloat final : public juce::AudioParameterFloat, public ParameterManager::LinkHook
{
public:
    LinkedFloat (ParameterManager& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName,
                 juce::NormalisableRange<float> r, float def, bool discreteValues, const juce::AudioParameterFloatAttributes& attributes)
        : juce::AudioParameterFloat (pid, parameterName, r, def, attributes),
          LinkHook (owner, slotIndex, juce::AudioParameterFloat::get()),
          unsnappedDefault (r.convertTo0to1 (def)),
          discrete (discreteValues)
    {
    }

    float getDefaultValue() const override { return unsnappedDefault; }
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
    bool isDiscrete() const override { return discrete; }

private:
    void valueChanged (float newValue) override { moved (newValue); }

    const float unsnappedDefault;
    const bool discrete;
};

class LinkedBool final : public juce::AudioParameterBool, public ParameterManager::LinkHook
{
public:
    LinkedBool (ParameterManager& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName, bool def,
                const juce::AudioParameterBoolAttributes& attributes)
        : juce::AudioParameterBool (pid, parameterName, def, attributes), LinkHook (owner, slotIndex, def ? 1.0f : 0.0f)
    {
    }

private:
    void valueChanged (bool newValue) override { moved (newValue ? 1.0f : 0.0f); }
};

class LinkedChoice final : public juce::AudioParameterChoice, public ParameterManager::LinkHook
{
public:
    LinkedChoice (ParameterManager& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName,
                  const juce::StringArray& choiceTexts, int def, const juce::AudioParameterChoiceAttributes& attributes)
        : juce::AudioParameterChoice (pid, parameterName, choiceTexts, def, attributes),
          LinkHook (owner, slotIndex, (float) juce::AudioParameterChoice::getIndex())
    {
    }

private:
    void valueChanged (int newValue) override { moved ((float) newValue); }
};

class LinkedInt final : public juce::AudioParameterInt, public ParameterManager::LinkHook
{
public:
    LinkedInt (ParameterManager& owner, int slotIndex, const juce::ParameterID& pid, const juce::String& parameterName, int start, int end,
               int def, const juce::AudioParameterIntAttributes& attributes)
        : juce::AudioParameterInt (pid, parameterName, start, end, def, attributes),
          LinkHook (owner, slotIndex, (float) juce::AudioParameterInt::get())
    {
    }

private:
    void valueChanged (int newValue) override { moved ((float) newValue); }
};
} // namespace

class ParameterManager::Forwarder final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Forwarder (ParameterManager& owner, int slotIndex) : manager (owner), index (slotIndex) {}

    void parameterChanged (const juce::String&, float newValue) override { manager.changedAt (index, newValue); }

private:
    ParameterManager& manager;
    const int index;
};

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
    for (int i = 0; i < f.count; ++i)
    {
        if (f.items[i] != this)
            continue;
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
    const bool before = load();
    store (value);
    return before;
}

//==============================================================================
ParameterManager::UpdateFifo::UpdateFifo (int numSlots)
    : flags (new std::atomic<bool>[(size_t) juce::jmax (0, numSlots)]), capacity (juce::jmax (0, numSlots))
{
    for (int i = 0; i < capacity; ++i)
        flags[(size_t) i].store (false, std::memory_order_relaxed);
}

void ParameterManager::UpdateFifo::push (int index) noexcept
{
    // Release: the value the framework stored before telling the manager is visible to the pop.
    if (index >= 0 && index < capacity)
        flags[(size_t) index].store (true, std::memory_order_release);
}

bool ParameterManager::UpdateFifo::pop (int index) noexcept
{
    if (index < 0 || index >= capacity)
        return false;
    auto& flag = flags[(size_t) index];
    return flag.load (std::memory_order_relaxed) && flag.exchange (false, std::memory_order_acq_rel);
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
ParameterManager::ParameterManager() = default;

ParameterManager::~ParameterManager()
{
    linkReporter.reset();
    // The host parameters belong to the processor and outlive the manager.
    for (auto* hook : hooks)
        hook->detach();
    if (apvts != nullptr)
        for (auto& slot : slots)
            apvts->removeParameterListener (slot.record->paramId, slot.forwarder.get());
}

void ParameterManager::addLink (LinkInfo link) { links.add (std::move (link)); }

void ParameterManager::init (juce::AudioProcessor& processor, const std::vector<ParamData>& records, const juce::Identifier& stateType)
{
    slots.reserve (records.size());
    for (const auto& record : records)
        addParam (record);

    for (int li = 0; li < links.size(); ++li)
    {
        const auto& link = links.getReference (li);
        auto rt = std::make_unique<LinkRuntime>();
        rt->slotA = indexOf (link.paramA);
        rt->slotB = indexOf (link.paramB);
        rt->slotSwitch = link.linkParamId.isEmpty() ? -1 : indexOf (link.linkParamId);
        for (int s : { rt->slotA, rt->slotB, rt->slotSwitch })
            if (s >= 0 && std::find (slots[(size_t) s].linkIndices.begin(), slots[(size_t) s].linkIndices.end(), li) == slots[(size_t) s].linkIndices.end())
                slots[(size_t) s].linkIndices.push_back (li);
        linkRuntime.push_back (std::move (rt));
    }

    linkMoveUnreported.reset (new std::atomic<bool>[slots.size()]);
    for (size_t i = 0; i < slots.size(); ++i)
        linkMoveUnreported[i].store (false, std::memory_order_relaxed);
    if (! links.isEmpty())
        linkReporter = std::make_unique<LinkReporter> (*this);

    apvts = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, stateType, std::move (layout));

    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        slot.raw = apvts->getRawParameterValue (slot.record->paramId);
        slot.forwarder = std::make_unique<Forwarder> (*this, (int) i);
        apvts->addParameterListener (slot.record->paramId, slot.forwarder.get());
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
    const bool hooked = isNew && record.isMetaParameter;
    const juce::ParameterID pid { record.paramId, 1 };
    juce::RangedAudioParameter* created = nullptr;
    LinkHook* hook = nullptr;

    switch (record.type)
    {
        case ParamData::Bool:
        {
            const auto attributes = juce::AudioParameterBoolAttributes()
                                        .withLabel ({})
                                        .withStringFromValueFunction (record.boolToText)
                                        .withValueFromStringFunction (record.textToBool);
            std::unique_ptr<juce::AudioParameterBool> p;
            if (hooked)
            {
                auto linked = std::make_unique<LinkedBool> (*this, index, pid, record.name, record.defaultValue != 0.0f, attributes);
                hook = linked.get();
                p = std::move (linked);
            }
            else
            {
                p = std::make_unique<juce::AudioParameterBool> (pid, record.name, record.defaultValue != 0.0f, attributes);
            }
            created = p.get();
            layout.add (std::move (p));
            break;
        }
        case ParamData::Int:
        {
            const auto attributes = juce::AudioParameterIntAttributes()
                                        .withLabel ({})
                                        .withStringFromValueFunction (record.choiceToText)
                                        .withValueFromStringFunction (record.textToChoice);
            const int start = (int) record.range.start, end = (int) record.range.end, def = (int) record.defaultValue;
            std::unique_ptr<juce::AudioParameterInt> p;
            if (hooked)
            {
                auto linked = std::make_unique<LinkedInt> (*this, index, pid, record.name, start, end, def, attributes);
                hook = linked.get();
                p = std::move (linked);
            }
            else
            {
                p = std::make_unique<juce::AudioParameterInt> (pid, record.name, start, end, def, attributes);
            }
            created = p.get();
            layout.add (std::move (p));
            break;
        }
        case ParamData::Choice:
        {
            const auto attributes = juce::AudioParameterChoiceAttributes()
                                        .withLabel ({})
                                        .withStringFromValueFunction (record.choiceToText)
                                        .withValueFromStringFunction (record.textToChoice);
            std::unique_ptr<juce::AudioParameterChoice> p;
            if (hooked)
            {
                auto linked = std::make_unique<LinkedChoice> (*this, index, pid, record.name, record.choices, (int) record.defaultValue, attributes);
                hook = linked.get();
                p = std::move (linked);
            }
            else
            {
                p = std::make_unique<juce::AudioParameterChoice> (pid, record.name, record.choices, (int) record.defaultValue, attributes);
            }
            created = p.get();
            layout.add (std::move (p));
            break;
        }
        case ParamData::Float:
        default:
        {
            auto toText = [fn = record.valueToText] (float v, int) { return fn (v, 100); };
            const auto category = (juce::AudioProcessorParameter::Category) record.category;
            if (hooked)
            {
                const auto attributes = juce::AudioParameterFloatAttributes()
                                            .withLabel ({})
                                            .withStringFromValueFunction (toText)
                                            .withValueFromStringFunction (record.textToValue)
                                            .withMeta (record.isMetaParameter)
                                            .withAutomatable (record.isAutomatable)
                                            .withCategory (category);
                auto p = std::make_unique<LinkedFloat> (*this, index, pid, record.name, record.range, record.defaultValue, record.isDiscrete, attributes);
                hook = p.get();
                created = p.get();
                layout.add (std::move (p));
            }
            else
            {
                const auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                                            .withLabel ({})
                                            .withStringFromValueFunction (toText)
                                            .withValueFromStringFunction (record.textToValue)
                                            .withMeta (record.isMetaParameter)
                                            .withAutomatable (record.isAutomatable)
                                            .withDiscrete (record.isDiscrete)
                                            .withCategory (category)
                                            .withBoolean (false);
                auto p = std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (pid, record.name, record.range, record.defaultValue, attributes);
                created = p.get();
                layout.add (std::move (p));
            }
            break;
        }
    }

    if (isNew)
    {
        auto& stored = paramMap.emplace (record.paramId, record).first->second;
        indexById.emplace (record.paramId, index);
        Slot slot;
        slot.record = &stored;
        slot.parameter = created;
        slots.push_back (std::move (slot));
        if (hook != nullptr)
            hooks.push_back (hook);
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
    if (! loadingPreset.load (std::memory_order_acquire))
        slots[(size_t) index].record->lastValue = newValue;
    audioFifo.push (index);
}

void ParameterManager::applyUpdates() noexcept
{
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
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
    auto* p = slots[(size_t) index].parameter;
    switch (slots[(size_t) index].record->type)
    {
        case ParamData::Bool: return static_cast<juce::AudioParameterBool*> (p)->get() ? 1.0f : 0.0f;
        case ParamData::Int: return (float) static_cast<juce::AudioParameterInt*> (p)->get();
        case ParamData::Choice: return (float) static_cast<juce::AudioParameterChoice*> (p)->getIndex();
        case ParamData::Float:
        default: return static_cast<juce::AudioParameterFloat*> (p)->get();
    }
}

//==============================================================================
void ParameterManager::valueMoved (int index)
{
    if (loadingState.load() || index < 0 || index >= (int) slots.size())
        return;
    for (int li : slots[(size_t) index].linkIndices)
        requestLink (li, index);
}

void ParameterManager::requestLink (int linkIndex, int changedIndex)
{
    auto& rt = *linkRuntime[(size_t) linkIndex];
    const auto me = std::this_thread::get_id();

    // The partner's own change, caused by this thread's move of the link: not applied back.
    if (rt.owner.load (std::memory_order_acquire) == me)
        return;

    // The last change wins. A thread that finds the link running leaves it to the runner, which
    // looks again before and after it lets go, so no change is left unapplied.
    rt.lastChanged.store (changedIndex);
    rt.activity.fetch_add (1);
    rt.pending.store (changedIndex, std::memory_order_release);
    while (rt.pending.load (std::memory_order_acquire) >= 0 && rt.running.try_lock())
    {
        rt.owner.store (me, std::memory_order_release);
        for (int c; (c = rt.pending.exchange (-1, std::memory_order_acq_rel)) >= 0;)
            applyLink (linkIndex, c);
        // Counted before the owner is cleared: a state load that finds no owner sees this count.
        rt.activity.fetch_add (1);
        rt.owner.store (std::thread::id(), std::memory_order_release);
        rt.running.unlock();
    }
}

void ParameterManager::applyLink (int linkIndex, int changedIndex)
{
    auto& link = links.getReference (linkIndex);
    const auto& rt = *linkRuntime[(size_t) linkIndex];
    const int ia = rt.slotA, ib = rt.slotB;
    if (ia < 0 || ib < 0)
        return;

    const bool on = link.linkParamId.isEmpty() || (rt.slotSwitch >= 0 && plainValueAt (rt.slotSwitch) > 0.5f);
    const auto& changed = *slots[(size_t) changedIndex].record;

    float prev = 0.0f, a = 0.0f, b = 0.0f;
    if (link.mode == 1)
    {
        prev = juce::jlimit (0.0f, 1.0f, changed.range.convertTo0to1 (changed.lastValue));
        a = slots[(size_t) ia].parameter->convertTo0to1 (plainValueAt (ia));
        b = slots[(size_t) ib].parameter->convertTo0to1 (plainValueAt (ib));
    }
    else
    {
        prev = changed.lastValue;
        a = plainValueAt (ia);
        b = plainValueAt (ib);
    }

    const bool wasBusy = link.busy;
    link.busy = true;
    const int mode = link.mode;

    if (changedIndex == rt.slotSwitch)
    {
        // Switching on aligns the pair; switching off never moves a parameter.
        if (on && link.type == LinkInfo::Same)
            moveParameter (ib, a, mode);
        else if (on && (link.type == LinkInfo::Offset || link.type == LinkInfo::Mirror))
            setLinkDelta (link, a - b);
    }
    else if (on)
    {
        const bool fromA = changedIndex == ia;
        switch (link.type)
        {
            case LinkInfo::Same:
                fromA ? moveParameter (ib, a, mode) : moveParameter (ia, b, mode);
                break;
            case LinkInfo::Offset:
                fromA ? moveParameter (ib, a - link.delta, mode) : moveParameter (ia, b + link.delta, mode);
                break;
            case LinkInfo::Mirror:
                if (fromA)
                {
                    const float d = link.delta + 2.0f * (a - prev);
                    setLinkDelta (link, d);
                    moveParameter (ib, a - d, mode);
                }
                else
                {
                    const float d = link.delta - 2.0f * (b - prev);
                    setLinkDelta (link, d);
                    moveParameter (ia, b + d, mode);
                }
                break;
            case LinkInfo::Gap:
                if (fromA)
                {
                    if (a > b - link.gap)
                    {
                        float newB = a + link.gap, newA = a;
                        const float limit = mode == 1 ? 1.0f : slots[(size_t) ib].record->range.end;
                        if (newB > limit)
                        {
                            newB = limit;
                            newA = limit - link.gap;
                        }
                        if (newA != a)
                            moveParameter (ia, newA, mode);
                        if (newB != b)
                            moveParameter (ib, newB, mode);
                    }
                }
                else if (b < a + link.gap)
                {
                    float newA = b - link.gap, newB = b;
                    const float limit = mode == 1 ? 0.0f : slots[(size_t) ia].record->range.start;
                    if (newA < limit)
                    {
                        newA = limit;
                        newB = limit + link.gap;
                    }
                    if (newB != b)
                        moveParameter (ib, newB, mode);
                    if (newA != a)
                        moveParameter (ia, newA, mode);
                }
                break;
            default:
                break;
        }
    }

    link.busy = wasBusy;
}

void ParameterManager::moveParameter (int index, float value, int mode)
{
    auto& slot = slots[(size_t) index];
    float normalised = 0.0f;
    if (mode == 1)
        normalised = juce::jlimit (0.0f, 1.0f, value);
    else
        normalised = slot.parameter->convertTo0to1 (slot.record->range.snapToLegalValue (value));
    slot.parameter->setValueNotifyingHost (normalised);

    linkMoveUnreported[(size_t) index].store (true, std::memory_order_release);

    // The audio thread (the one that drains the updates) only raises the flag. Another thread, the
    // message thread or a host's own, posts the report; before the first block only the message
    // thread does.
    const auto me = std::this_thread::get_id();
    const auto audio = audioThread.load (std::memory_order_relaxed);
    if (linkReporter != nullptr && me != audio && (audio != std::thread::id() || juce::MessageManager::existsAndIsCurrentThread()))
        linkReporter->post();
}

void ParameterManager::reportLinkMoves()
{
    // The value is sent as it stands now, not set again, so the parameter's own hook does not
    // run and nothing moves; the host hears it as an edit of its own.
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (! linkMoveUnreported[i].exchange (false, std::memory_order_acq_rel))
            continue;
        auto* parameter = slots[i].parameter;
        parameter->beginChangeGesture();
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        parameter->endChangeGesture();
    }
}

void ParameterManager::setLinkDelta (LinkInfo& link, float delta) const
{
    if (apvts != nullptr)
    {
        const juce::ScopedLock lock (*stateLock);
        if (apvts->state.isValid())
            apvts->state.setProperty (link.linkParamId + deltaSuffix, (double) delta, nullptr);
    }
    link.delta = delta;
}

void ParameterManager::loadLinkDeltas()
{
    for (int li = 0; li < links.size(); ++li)
    {
        auto& link = links.getReference (li);
        float delta = 0.0f;
        if (apvts != nullptr)
        {
            // Let go before waiting for the link: a run of it may be setting a delta, which takes
            // this lock.
            const juce::ScopedLock lock (*stateLock);
            const auto& v = apvts->state.getProperty (link.linkParamId + deltaSuffix);
            if (! v.isVoid() && isFiniteFloat (v))
                delta = (float) (double) v;
        }

        // Not while a move of this link is under way on another thread (this thread may be the
        // one moving it, when a parameter's listener loads a state).
        std::unique_lock<std::mutex> lock;
        if (li < (int) linkRuntime.size() && linkRuntime[(size_t) li]->owner.load() != std::this_thread::get_id())
            lock = std::unique_lock<std::mutex> (linkRuntime[(size_t) li]->running);
        link.delta = delta;
    }
}

//==============================================================================
juce::ValueTree ParameterManager::getCurrentState()
{
    if (apvts == nullptr)
        return {};

    // copyState flushes what the framework's timer has not yet written; the values are then put
    // in from the parameters themselves, so a parameter the tree lacked, or one the framework did
    // not mark as changed, is saved as it stands too. The copy is private once taken.
    auto copy = [this]
    {
        const juce::ScopedLock lock (*stateLock);
        return apvts->copyState();
    }();
    std::vector<bool> written (slots.size(), false);
    for (auto child : copy)
    {
        if (! child.hasType (paramType))
            continue;
        const int index = indexOf (child.getProperty (idProperty).toString());
        if (index < 0 || slots[(size_t) index].raw == nullptr)
            continue;
        child.setProperty (valueProperty, savedValueAt ((size_t) index), nullptr);
        written[(size_t) index] = true;
    }
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (written[i] || slots[i].raw == nullptr)
            continue;
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, slots[i].record->paramId, nullptr);
        child.setProperty (valueProperty, savedValueAt (i), nullptr);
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

float ParameterManager::leadingNumber (const juce::String& text)
{
    // The framework's reader also accepts "nan", which would become the parameter's value.
    const float v = text.getFloatValue();
    return std::isnan (v) ? 0.0f : v;
}

void ParameterManager::getState (juce::MemoryBlock& destData)
{
    destData.reset();
    const auto tree = getCurrentState();
    juce::MemoryOutputStream out (destData, false);
    tree.writeToStream (out);
}

bool ParameterManager::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    const auto tree = readState (data, (size_t) sizeInBytes);
    return tree.has_value() && applyState (*tree);
}

std::optional<juce::ValueTree> ParameterManager::readState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > maxStateBytes)
        return std::nullopt;

    // Bytes after the tree are ignored, as the framework's reader does.
    StateParser parser (static_cast<const uint8_t*> (data), sizeInBytes);
    juce::ValueTree tree;
    if (! parser.readTree (tree, 0) || ! isUsableState (tree))
        return std::nullopt;
    return tree;
}

bool ParameterManager::isUsableState (const juce::ValueTree& tree)
{
    return tree.isValid() && isUsableNode (tree, true);
}

bool ParameterManager::isStorableRootProperty (const juce::Identifier& name, const juce::var& value)
{
    const auto& text = name.toString();
    return text.isNotEmpty() && std::strlen (text.toRawUTF8()) <= maxStateNameBytes && isIntactText (text) && allTextsIntact (value)
           && isUsableProperty (name, value, false, true);
}

bool ParameterManager::applyState (const juce::ValueTree& tree)
{
    if (apvts == nullptr || ! isUsableState (tree))
        return false;

    std::vector<unsigned> activityBefore;
    for (const auto& rt : linkRuntime)
        activityBefore.push_back (rt->activity.load());

    {
        const bool wasLoading = loadingState.exchange (true);
        const juce::ScopeGuard restore { [this, wasLoading] { loadingState.store (wasLoading); } };

        // The framework replaces the tree under its own lock and moves every parameter the tree
        // holds; those changes reach the chain through the update flags at the next block.
        {
            const juce::ScopedLock lock (*stateLock);
            apvts->replaceState (tree);
        }
        loadLinkDeltas();
    }

    // A link that another thread moved while the tree went in may have had its partner written
    // over by the tree: its latest change is applied once more, now that the tree is in.
    for (size_t li = 0; li < linkRuntime.size(); ++li)
    {
        auto& rt = *linkRuntime[li];
        const bool running = rt.owner.load() != std::thread::id();
        if (running || rt.activity.load() != activityBefore[li])
            if (const int changed = rt.lastChanged.load(); changed >= 0)
                requestLink ((int) li, changed);
    }
    return true;
}
