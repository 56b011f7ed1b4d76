// The parameter manager's links: a move of a linked parameter (or of the link's switch) reaches
// requestLink on the thread that made it; one thread at a time runs the link, which moves the
// partner by the link's type, keeps the delta of Offset and Mirror links in the state, and has the
// partner's move reported to the host. ParameterManager.h gives the threads and locks.
#include "ParameterLinks.h"

#include <cmath>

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

    LinkMove move { link, ia, ib, 0.0f, 0.0f, 0.0f, changedIndex == ia };
    if (link.mode == LinkInfo::Normalised)
    {
        move.previous = juce::jlimit (0.0f, 1.0f, changed.range.convertTo0to1 (changed.lastValue));
        move.a = slots[(size_t) ia].parameter->convertTo0to1 (plainValueAt (ia));
        move.b = slots[(size_t) ib].parameter->convertTo0to1 (plainValueAt (ib));
    }
    else
    {
        move.previous = changed.lastValue;
        move.a = plainValueAt (ia);
        move.b = plainValueAt (ib);
    }

    const bool wasBusy = link.busy;
    link.busy = true;

    if (changedIndex == rt.slotSwitch)
        switchMoved (move, on);
    else if (on)
    {
        switch (link.type)
        {
            case LinkInfo::Same: followSame (move); break;
            case LinkInfo::Offset: followOffset (move); break;
            case LinkInfo::Mirror: followMirror (move); break;
            case LinkInfo::Gap: followGap (move); break;
            default: break;
        }
    }

    link.busy = wasBusy;
}

// Switching on aligns the pair; switching off never moves a parameter.
void ParameterManager::switchMoved (const LinkMove& m, bool on)
{
    const auto& link = m.link;
    if (on && link.type == LinkInfo::Same)
        moveParameter (m.slotB, m.a, link.mode);
    else if (on && (link.type == LinkInfo::Offset || link.type == LinkInfo::Mirror))
        setLinkDelta (m.link, m.a - m.b);
}

// The partner takes the same value.
void ParameterManager::followSame (const LinkMove& m)
{
    m.fromA ? moveParameter (m.slotB, m.a, m.link.mode) : moveParameter (m.slotA, m.b, m.link.mode);
}

// a - b stays at the delta.
void ParameterManager::followOffset (const LinkMove& m)
{
    const auto& link = m.link;
    m.fromA ? moveParameter (m.slotB, m.a - link.delta, link.mode) : moveParameter (m.slotA, m.b + link.delta, link.mode);
}

// The partner moves by the opposite amount; the delta follows.
void ParameterManager::followMirror (const LinkMove& m)
{
    auto& link = m.link;
    if (m.fromA)
    {
        const float d = link.delta + 2.0f * (m.a - m.previous);
        setLinkDelta (link, d);
        moveParameter (m.slotB, m.a - d, link.mode);
    }
    else
    {
        const float d = link.delta - 2.0f * (m.b - m.previous);
        setLinkDelta (link, d);
        moveParameter (m.slotA, m.b + d, link.mode);
    }
}

// b stays at least the gap above a; at the end of the moved side's range both stop.
void ParameterManager::followGap (const LinkMove& m)
{
    const auto& link = m.link;
    const int mode = link.mode;
    const float a = m.a, b = m.b;
    if (m.fromA)
    {
        if (a > b - link.gap)
        {
            float newB = a + link.gap, newA = a;
            const float limit = mode == LinkInfo::Normalised ? 1.0f : slots[(size_t) m.slotB].record->range.end;
            if (newB > limit)
            {
                newB = limit;
                newA = limit - link.gap;
            }
            if (newA != a)
                moveParameter (m.slotA, newA, mode);
            if (newB != b)
                moveParameter (m.slotB, newB, mode);
        }
    }
    else if (b < a + link.gap)
    {
        float newA = b - link.gap, newB = b;
        const float limit = mode == LinkInfo::Normalised ? 0.0f : slots[(size_t) m.slotA].record->range.start;
        if (newA < limit)
        {
            newA = limit;
            newB = limit + link.gap;
        }
        if (newB != b)
            moveParameter (m.slotB, newB, mode);
        if (newA != a)
            moveParameter (m.slotA, newA, mode);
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
            apvts->state.setProperty (link.linkParamId + StateReader::deltaSuffix, (double) delta, nullptr);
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
            const auto& v = apvts->state.getProperty (link.linkParamId + StateReader::deltaSuffix);
            if (! v.isVoid() && StateReader::isFiniteFloat (v))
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
