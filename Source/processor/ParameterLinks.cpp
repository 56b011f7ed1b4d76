// The link runtime: a move of a linked parameter (or of the link's switch) reaches requestLink on
// the thread that made it; one thread at a time runs the link, which moves the partner by the
// link's type, keeps the delta of Offset and Mirror links in the state, and has the partner's move
// reported to the host. ParameterManager.h gives the threads and locks.
#include "ParameterLinks.h"

#include <algorithm>
#include <cmath>

// Reports link moves to the host from the message thread: at its next turn for a move posted to
// it, by a timer for one made on the audio thread (where posting a message could lock or
// allocate).
class ParameterManager::LinkRunner::Reporter final : private juce::AsyncUpdater, private juce::Timer
{
public:
    explicit Reporter (LinkRunner& owner) : runner (owner) { startTimerHz (30); }
    ~Reporter() override
    {
        stopTimer();
        cancelPendingUpdate();
    }

    void post() noexcept { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { runner.reportMoves(); }
    void timerCallback() override { runner.reportMoves(); }

    LinkRunner& runner;
};

ParameterManager::LinkRunner::LinkRunner (ParameterManager& owner, juce::Array<LinkInfo>& linkList, const ThreadFlag& holdOff,
                                          juce::CriticalSection& lock)
    : manager (owner), links (linkList), loadingState (holdOff), stateLock (&lock)
{
}

ParameterManager::LinkRunner::~LinkRunner()
{
    reporter.reset();
    // The host parameters belong to the processor and outlive the manager.
    for (auto* hook : hooks)
        hook->detach();
}

void ParameterManager::LinkRunner::init (std::vector<Member> registered)
{
    members = std::move (registered);
    linksOf.assign (members.size(), {});
    for (int li = 0; li < links.size(); ++li)
    {
        const auto& link = links.getReference (li);
        auto ls = std::make_unique<LinkState>();
        ls->slotA = slotOf (link.paramA);
        ls->slotB = slotOf (link.paramB);
        ls->slotSwitch = link.linkParamId.isEmpty() ? -1 : slotOf (link.linkParamId);
        for (int s : { ls->slotA, ls->slotB, ls->slotSwitch })
            if (s >= 0 && std::find (linksOf[(size_t) s].begin(), linksOf[(size_t) s].end(), li) == linksOf[(size_t) s].end())
                linksOf[(size_t) s].push_back (li);
        linkStates.push_back (std::move (ls));
    }

    unreported.reset (new std::atomic<bool>[members.size()]);
    for (size_t i = 0; i < members.size(); ++i)
        unreported[i].store (false, std::memory_order_relaxed);
    if (! links.isEmpty())
        reporter = std::make_unique<Reporter> (*this);
}

// The first member registered under the ID, -1 when none is.
int ParameterManager::LinkRunner::slotOf (const juce::String& parameterID) const noexcept
{
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].record->paramId == parameterID)
            return (int) i;
    return -1;
}

void ParameterManager::LinkRunner::valueMoved (int index)
{
    if (loadingState.load() || index < 0 || index >= (int) members.size())
        return;
    for (int li : linksOf[(size_t) index])
        requestLink (li, index);
}

void ParameterManager::LinkRunner::requestLink (int linkIndex, int changedIndex)
{
    auto& rt = *linkStates[(size_t) linkIndex];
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

void ParameterManager::LinkRunner::applyLink (int linkIndex, int changedIndex)
{
    auto& link = links.getReference (linkIndex);
    const auto& rt = *linkStates[(size_t) linkIndex];
    const int ia = rt.slotA, ib = rt.slotB;
    if (ia < 0 || ib < 0)
        return;

    const bool on = link.linkParamId.isEmpty() || (rt.slotSwitch >= 0 && manager.plainValueAt (rt.slotSwitch) > 0.5f);
    const auto& changed = *members[(size_t) changedIndex].record;

    LinkMove move { link, ia, ib, 0.0f, 0.0f, 0.0f, changedIndex == ia };
    if (link.mode == LinkInfo::Normalised)
    {
        move.previous = juce::jlimit (0.0f, 1.0f, changed.range.convertTo0to1 (changed.lastValue));
        move.a = members[(size_t) ia].parameter->convertTo0to1 (manager.plainValueAt (ia));
        move.b = members[(size_t) ib].parameter->convertTo0to1 (manager.plainValueAt (ib));
    }
    else
    {
        move.previous = changed.lastValue;
        move.a = manager.plainValueAt (ia);
        move.b = manager.plainValueAt (ib);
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
void ParameterManager::LinkRunner::switchMoved (const LinkMove& m, bool on)
{
    const auto& link = m.link;
    if (on && link.type == LinkInfo::Same)
        moveAndReport (m.slotB, m.a, link.mode);
    else if (on && (link.type == LinkInfo::Offset || link.type == LinkInfo::Mirror))
        setDelta (m.link, m.a - m.b);
}

// The partner takes the same value.
void ParameterManager::LinkRunner::followSame (const LinkMove& m)
{
    m.fromA ? moveAndReport (m.slotB, m.a, m.link.mode) : moveAndReport (m.slotA, m.b, m.link.mode);
}

// a - b stays at the delta.
void ParameterManager::LinkRunner::followOffset (const LinkMove& m)
{
    const auto& link = m.link;
    m.fromA ? moveAndReport (m.slotB, m.a - link.delta, link.mode) : moveAndReport (m.slotA, m.b + link.delta, link.mode);
}

// The partner moves by the opposite amount; the delta follows.
void ParameterManager::LinkRunner::followMirror (const LinkMove& m)
{
    auto& link = m.link;
    if (m.fromA)
    {
        const float d = link.delta + 2.0f * (m.a - m.previous);
        setDelta (link, d);
        moveAndReport (m.slotB, m.a - d, link.mode);
    }
    else
    {
        const float d = link.delta - 2.0f * (m.b - m.previous);
        setDelta (link, d);
        moveAndReport (m.slotA, m.b + d, link.mode);
    }
}

// b stays at least the gap above a; at the end of the moved side's range both stop.
void ParameterManager::LinkRunner::followGap (const LinkMove& m)
{
    const auto& link = m.link;
    const int mode = link.mode;
    const float a = m.a, b = m.b;
    if (m.fromA)
    {
        if (a > b - link.gap)
        {
            float newB = a + link.gap, newA = a;
            const float limit = mode == LinkInfo::Normalised ? 1.0f : members[(size_t) m.slotB].record->range.end;
            if (newB > limit)
            {
                newB = limit;
                newA = limit - link.gap;
            }
            if (newA != a)
                moveAndReport (m.slotA, newA, mode);
            if (newB != b)
                moveAndReport (m.slotB, newB, mode);
        }
    }
    else if (b < a + link.gap)
    {
        float newA = b - link.gap, newB = b;
        const float limit = mode == LinkInfo::Normalised ? 0.0f : members[(size_t) m.slotA].record->range.start;
        if (newA < limit)
        {
            newA = limit;
            newB = limit + link.gap;
        }
        if (newB != b)
            moveAndReport (m.slotB, newB, mode);
        if (newA != a)
            moveAndReport (m.slotA, newA, mode);
    }
}

void ParameterManager::LinkRunner::moveAndReport (int index, float value, int mode)
{
    manager.moveParameter (index, value, mode);
    unreported[(size_t) index].store (true, std::memory_order_release);

    // The audio thread (the one that drains the updates) only raises the flag. Another thread, the
    // message thread or a host's own, posts the report; before the first block only the message
    // thread does.
    const auto me = std::this_thread::get_id();
    const auto audio = audioThread.load (std::memory_order_relaxed);
    if (reporter != nullptr && me != audio && (audio != std::thread::id() || juce::MessageManager::existsAndIsCurrentThread()))
        reporter->post();
}

void ParameterManager::LinkRunner::reportMoves()
{
    // The value is sent as it stands now, not set again, so the parameter's own hook does not
    // run and nothing moves; the host hears it as an edit of its own.
    for (size_t i = 0; i < members.size(); ++i)
    {
        if (! unreported[i].exchange (false, std::memory_order_acq_rel))
            continue;
        auto* parameter = members[i].parameter;
        parameter->beginChangeGesture();
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        parameter->endChangeGesture();
    }
}

void ParameterManager::LinkRunner::setDelta (LinkInfo& link, float delta) const
{
    if (parameterState != nullptr)
    {
        const juce::ScopedLock lock (*stateLock);
        if (parameterState->state.isValid())
            parameterState->state.setProperty (link.linkParamId + StateReader::deltaSuffix, (double) delta, nullptr);
    }
    link.delta = delta;
}

void ParameterManager::LinkRunner::loadDeltas()
{
    for (int li = 0; li < links.size(); ++li)
    {
        auto& link = links.getReference (li);
        float delta = 0.0f;
        if (parameterState != nullptr)
        {
            // Let go before waiting for the link: a run of it may be setting a delta, which takes
            // this lock.
            const juce::ScopedLock lock (*stateLock);
            const auto& v = parameterState->state.getProperty (link.linkParamId + StateReader::deltaSuffix);
            if (! v.isVoid() && StateReader::isFiniteFloat (v))
                delta = (float) (double) v;
        }

        // Not while a move of this link is under way on another thread (this thread may be the
        // one moving it, when a parameter's listener loads a state).
        std::unique_lock<std::mutex> lock;
        if (li < (int) linkStates.size() && linkStates[(size_t) li]->owner.load() != std::this_thread::get_id())
            lock = std::unique_lock<std::mutex> (linkStates[(size_t) li]->running);
        link.delta = delta;
    }
}

std::vector<unsigned> ParameterManager::LinkRunner::activity() const
{
    std::vector<unsigned> counts;
    counts.reserve (linkStates.size());
    for (const auto& ls : linkStates)
        counts.push_back (ls->activity.load());
    return counts;
}

// A link that another thread moved while the tree went in may have had its partner written over
// by the tree: its latest change is applied once more, now that the tree is in.
void ParameterManager::LinkRunner::applyMovedSince (const std::vector<unsigned>& before)
{
    for (size_t li = 0; li < linkStates.size(); ++li)
    {
        auto& ls = *linkStates[li];
        const bool running = ls.owner.load() != std::thread::id();
        if (running || ls.activity.load() != before[li])
            if (const int changed = ls.lastChanged.load(); changed >= 0)
                requestLink ((int) li, changed);
    }
}
