// The manager on its own, over a bare processor with a handful of records: links, the update
// flags, the default text functions and the registry.
#include "processor/ParameterManager.h"
#include "support/BareProcessor.h"
#include "support/MessagePump.h"
#include "support/SetParameter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

namespace
{
using ParamData = ParameterManager::ParamData;
using LinkInfo = ParameterManager::LinkInfo;

// A record's callback writes here. last starts at -1, below the ranges the tests use (all begin at
// 0), so a callback that has not run is told apart from one that was given 0.
struct Calls
{
    int count = 0;
    float last = -1.0f;
};

// The ID doubles as the name, so a test that needs the two to differ sets the name afterwards. A
// step of 0 leaves the range continuous; 0.1 makes values snap.
ParamData floatRecord (const char* id, float start, float end, float step, float def)
{
    ParamData r;
    r.type = ParamData::Float;
    r.paramId = id;
    r.name = id;
    r.range = { start, end, step };
    r.defaultValue = def;
    return r;
}

// The range is left as ParamData sets it up; on and off are carried as 1 and 0, the same floats
// the tests write to the switch.
ParamData boolRecord (const char* id, bool on)
{
    ParamData r;
    r.type = ParamData::Bool;
    r.paramId = id;
    r.name = id;
    r.defaultValue = on ? 1.0f : 0.0f;
    return r;
}

// a and b (0 to 99, step 0.1) linked under the switch sw; c is unlinked.
struct Manager
{
    // Builds a manager that has already had its first drain. The link is added before init, and
    // the callbacks are in the records before init receives them. The defaults give a plain Same
    // link, switched on, with both sides at 25.
    explicit Manager (int linkType = LinkInfo::Same, int mode = LinkInfo::Plain, float gap = 0.0f, bool switchOn = true)
    {
        // The order counts: a, b, sw and c are 0, 1, 2 and 3 in calls, and the tests use the same
        // numbers for the pending flags.
        std::vector<ParamData> records { floatRecord ("a", 0.0f, 99.0f, 0.1f, 25.0f), floatRecord ("b", 0.0f, 99.0f, 0.1f, 25.0f),
                                         boolRecord ("sw", switchOn), floatRecord ("c", 0.0f, 1.0f, 0.0f, 0.5f) };
        // The callbacks capture this, so a Manager has to stay where it was built: a copy's
        // callbacks would still count into the original.
        for (size_t i = 0; i < records.size(); ++i)
            records[i].callback = [this, i] (float v) {
                ++calls[i].count;
                calls[i].last = v;
            };

        LinkInfo link;
        link.paramA = "a";
        link.paramB = "b";
        link.linkParamId = "sw";
        link.type = linkType;
        link.mode = mode;
        link.gap = gap;
        manager.addLink (link);
        manager.init (processor, records, "test_state");
        // The first drain runs each callback once with its default. It is done here and the
        // counters are then reset, so a test sees just the calls its own moves cause.
        manager.applyUpdates();
        calls = {};
    }

    // An unknown ID gives a null pointer from getParameter, which is dereferenced here, so pass
    // one of the four IDs above.
    juce::RangedAudioParameter& param (const char* id) { return *manager.apvts->getParameter (id); }
    float get (const char* id) { return manager.getValue (id); }

    // Declared before the manager, so it is built first and destroyed last: the manager's
    // parameters belong to this processor.
    BareProcessor processor;
    ParameterManager manager;
    std::array<Calls, 4> calls {};
};
} // namespace

TEST (ParameterLinks, SameLinkFollowsEitherSideOnlyWhileOn)
{
    struct Case
    {
        const char* what;
        bool on;
        const char* moved;
        float value;
        float expectA, expectB;
    };
    // Both sides start at 25, so 25 in an expected column means that side was not touched. In the
    // snapping case 33.33 lies between the steps 33.3 and 33.4 and both sides land on the nearer
    // one.
    const Case cases[] = {
        { "a moves b", true, "a", 40.0f, 40.0f, 40.0f },
        { "b moves a", true, "b", 60.0f, 60.0f, 60.0f },
        { "the partner is snapped to its step", true, "a", 33.33f, 33.3f, 33.3f },
        { "off: a alone", false, "a", 40.0f, 40.0f, 25.0f },
        { "off: b alone", false, "b", 70.0f, 25.0f, 70.0f },
    };
    for (const auto& c : cases)
    {
        Manager m (LinkInfo::Same, LinkInfo::Plain, 0.0f, c.on);
        setPlain (m.manager, c.moved, c.value);
        EXPECT_NEAR (m.get ("a"), c.expectA, 1e-4f) << c.what;
        EXPECT_NEAR (m.get ("b"), c.expectB, 1e-4f) << c.what;
        // The flag has to be down again once the move has returned, whether or not the link acted.
        EXPECT_FALSE (m.manager.links.getReference (0).busy) << c.what;
    }
}

// Switching on is a one-way copy: with a at 10 and b at 80 both end at 10, so a's value wins.
// Switching off leaves the pair joined at 10, and a's later move to 50 no longer reaches b.
TEST (ParameterLinks, SwitchingOnCopiesAIntoBAndSwitchingOffMovesNothing)
{
    Manager m (LinkInfo::Same, LinkInfo::Plain, 0.0f, false);
    setPlain (m.manager, "a", 10.0f);
    setPlain (m.manager, "b", 80.0f);
    setPlain (m.manager, "sw", 1.0f);
    EXPECT_NEAR (m.get ("b"), 10.0f, 1e-4f);
    EXPECT_NEAR (m.get ("a"), 10.0f, 1e-4f);

    setPlain (m.manager, "sw", 0.0f);
    EXPECT_NEAR (m.get ("a"), 10.0f, 1e-4f);
    EXPECT_NEAR (m.get ("b"), 10.0f, 1e-4f);
    setPlain (m.manager, "a", 50.0f);
    EXPECT_NEAR (m.get ("b"), 10.0f, 1e-4f);
}

// One move of a gives two callbacks in the next drain, one for each side, and none for the switch.
// The last values of both sides follow as well, though b was moved by the link and not directly.
TEST (ParameterLinks, ThePartnersChangeIsQueuedOnceAndDoesNotBounce)
{
    Manager m;
    setPlain (m.manager, "a", 40.0f);
    m.manager.applyUpdates();
    EXPECT_EQ (m.calls[0].count, 1);
    EXPECT_EQ (m.calls[1].count, 1);
    EXPECT_NEAR (m.calls[1].last, 40.0f, 1e-4f);
    EXPECT_EQ (m.calls[2].count, 0);
    EXPECT_NEAR (m.manager.paramMap.at ("a").lastValue, 40.0f, 1e-4f);
    EXPECT_NEAR (m.manager.paramMap.at ("b").lastValue, 40.0f, 1e-4f);
}

TEST (ParameterLinks, OffsetMirrorAndGapKeepTheirRelation)
{
    {
        // The link starts off so that the two sides can be set apart first. Switching on takes the
        // offset as a minus b, 50 - 20 = 30; after that b = a - 30 and a = b + 30, so a at 60
        // gives b 30 and b at 10 gives a 40.
        Manager m (LinkInfo::Offset, LinkInfo::Plain, 0.0f, false);
        setPlain (m.manager, "a", 50.0f);
        setPlain (m.manager, "b", 20.0f);
        setPlain (m.manager, "sw", 1.0f);
        EXPECT_FLOAT_EQ (m.manager.links.getReference (0).delta, 30.0f);
        // The property's name is the switch's ID followed by _delta.
        EXPECT_DOUBLE_EQ ((double) m.manager.apvts->state.getProperty ("sw_delta"), 30.0) << "the delta is kept in the state";
        setPlain (m.manager, "a", 60.0f);
        EXPECT_NEAR (m.get ("b"), 30.0f, 1e-4f);
        setPlain (m.manager, "b", 10.0f);
        EXPECT_NEAR (m.get ("a"), 40.0f, 1e-4f);

        // A state without the property gives the link delta 0 when it is loaded.
        auto state = m.manager.getCurrentState();
        state.removeProperty ("sw_delta", nullptr);
        ASSERT_TRUE (m.manager.applyState (state));
        EXPECT_EQ (m.manager.links.getReference (0).delta, 0.0f);
    }
    {
        // Mirror keeps the sum the pair had when the switch went on, here 50 + 50 = 100: 60 + 40
        // after the first move, 70 + 30 after the second.
        Manager m (LinkInfo::Mirror, LinkInfo::Plain, 0.0f, false);
        setPlain (m.manager, "a", 50.0f);
        setPlain (m.manager, "b", 50.0f);
        setPlain (m.manager, "sw", 1.0f);
        setPlain (m.manager, "a", 60.0f); // +10 on a: b goes 10 down
        EXPECT_NEAR (m.get ("b"), 40.0f, 1e-3f);
        setPlain (m.manager, "b", 30.0f); // -10 on b: a goes 10 up
        EXPECT_NEAR (m.get ("a"), 70.0f, 1e-3f);
    }
    {
        // The gap is in plain units, and b has to stay at least 10 above a. When the pushed side
        // hits the end of its range the moved side gives way: a at 95 asks for b at 105, b stops
        // at 99 and a falls back to 89. Likewise b at 5 asks for a at -5, a stops at 0 and b rises
        // to 10.
        Manager m (LinkInfo::Gap, LinkInfo::Plain, 10.0f);
        setPlain (m.manager, "b", 50.0f);
        setPlain (m.manager, "a", 45.0f); // too close: b pushed up
        EXPECT_NEAR (m.get ("b"), 55.0f, 1e-3f);
        setPlain (m.manager, "a", 95.0f); // b would pass the end: both held below it
        EXPECT_NEAR (m.get ("b"), 99.0f, 1e-3f);
        EXPECT_NEAR (m.get ("a"), 89.0f, 1e-3f);
        setPlain (m.manager, "b", 5.0f); // a pushed down to the start, b kept the gap above it
        EXPECT_NEAR (m.get ("a"), 0.0f, 1e-3f);
        EXPECT_NEAR (m.get ("b"), 10.0f, 1e-3f);
    }
    {
        // Normalised mode: the partner takes the same 0..1 position.
        Manager m (LinkInfo::Same, LinkInfo::Normalised);
        // 49.5 is half of the range 0 to 99, so b's normalised value has to be 0.5.
        setPlain (m.manager, "a", 49.5f);
        EXPECT_NEAR (m.param ("b").getValue(), 0.5f, 1e-4f);
    }
}

// The flag is raised by hand, without a real load, to show that it belongs to a thread: the second
// thread reads it as false while this one still reads true.
TEST (ParameterLinks, HeldOffOnlyOnTheThreadLoadingAState)
{
    Manager m;
    m.manager.loadingState = true;
    setPlain (m.manager, "a", 70.0f);
    EXPECT_NEAR (m.get ("b"), 25.0f, 1e-4f) << "the loading thread's own moves are the state's";

    // Another thread's move while this one loads is a move like any other.
    std::thread other ([&] {
        EXPECT_FALSE (m.manager.loadingState);
        setPlain (m.manager, "b", 40.0f);
    });
    // Joined before anything is read, so the other thread's move and the link's answer to it are
    // complete.
    other.join();
    EXPECT_TRUE (m.manager.loadingState);
    m.manager.loadingState = false;
    EXPECT_NEAR (m.get ("a"), 40.0f, 1e-4f);
}

TEST (ParameterLinks, AMoveOnAnotherThreadDuringALoadIsNotUndoneByIt)
{
    // The state holds a = 10 and b = 80 with the link on. Right after the load has written a,
    // another thread moves a to 70, and the link moves b with it, before the load writes b: the
    // pair must end joined, not with b at the state's 80.
    Manager m;
    auto state = m.manager.getCurrentState();
    // Both values differ from the defaults of 25, so the load has something to write for each
    // side, and a's listener is called.
    state.getChildWithProperty ("id", "a").setProperty ("value", 10.0, nullptr);
    state.getChildWithProperty ("id", "b").setProperty ("value", 80.0, nullptr);

    // Listens to a and uses the callback to stop the load between its write of a and its write of
    // b.
    struct DuringLoad final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit DuringLoad (Manager& owner) : m (owner) {}
        void parameterChanged (const juce::String&, float) override
        {
            // Two calls must not start a thread: the one caused by the other thread's own move,
            // where loadingState reads false, and a second one on the loading thread. Testing
            // loadingState first also means the other thread returns without touching the member
            // other.
            if (! m.manager.loadingState || other.joinable())
                return;
            // It cannot be joined in here: the new thread needs a's listeners, which stay held
            // until this callback returns. So the loop below watches b instead, and gives up after
            // about a second so that a link that never moves b fails the test and does not hang
            // it.
            other = std::thread ([this] { setPlain (m.manager, "a", 70.0f); });
            // The other thread's link runs before a's listeners, which this thread still holds.
            for (int i = 0; i < 1000 && m.get ("b") != 70.0f; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        Manager& m;
        std::thread other;
    } duringLoad (m);
    m.manager.apvts->addParameterListener ("a", &duringLoad);
    ASSERT_TRUE (m.manager.applyState (state));
    m.manager.apvts->removeParameterListener ("a", &duringLoad);
    // An ASSERT, because joining a thread that was never started throws.
    ASSERT_TRUE (duringLoad.other.joinable()) << "the load wrote a";
    duringLoad.other.join();

    EXPECT_NEAR (m.get ("a"), 70.0f, 1e-4f);
    EXPECT_NEAR (m.get ("b"), 70.0f, 1e-4f);
}

namespace
{
// What a host knows of the parameters, told the way a format wrapper tells it: a change reported
// while the host's own change is being applied (on that thread) is lost, as the framework's VST3
// wrapper loses it.
struct HostView final : juce::AudioProcessorListener
{
    // The starting values are read before the listener is added. They are normalised and stored by
    // parameter index, the same index the callbacks receive.
    explicit HostView (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        p.addListener (this);
    }
    ~HostView() override { processor.removeListener (this); }

    // The host moves a parameter itself.
    void set (Manager& m, const char* id, float plain)
    {
        auto& param = m.param (id);
        applyingOwnChange = true;
        setPlain (param, plain);
        applyingOwnChange = false;
        values[(size_t) param.getParameterIndex()] = param.getValue();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (applyingOwnChange)
            return;
        // Reports can arrive on different threads, so the values and the event list are changed
        // under the lock.
        const juce::ScopedLock lock (mutex);
        values[(size_t) index] = value;
        events.add ("value " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        events.add ("end " + juce::String (index));
    }
    // The listener interface demands this one; the test has no use for it.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<float> values;
    juce::StringArray events;
    juce::CriticalSection mutex;
    // One flag for each thread and not for each HostView: a report made on another thread while
    // the host is busy with its own change is still heard.
    static inline thread_local bool applyingOwnChange = false;
};
} // namespace

// Each case moves one side to 60 on the given thread and checks two moments: straight after the
// host's call, when the link has moved the partner but the host still holds the old value, and
// after the message loop has run, when the host has been told.
TEST (ParameterLinks, TheHostHearsOfThePartnersMoveOnceItsOwnCallHasReturned)
{
    enum class Thread
    {
        message,
        host,  // a host thread of its own
        audio, // the thread that processes the blocks: host automation while playing
    };
    struct Case
    {
        int mode;
        const char* moved;
        const char* partner;
        Thread thread;
    };
    constexpr int plain = LinkInfo::Plain, normalised = LinkInfo::Normalised;
    const Case cases[] = {
        { plain, "a", "b", Thread::message },      { plain, "b", "a", Thread::message },    { normalised, "a", "b", Thread::message },
        { normalised, "b", "a", Thread::message }, { plain, "a", "b", Thread::host },       { normalised, "b", "a", Thread::host },
        { plain, "b", "a", Thread::audio },        { normalised, "a", "b", Thread::audio },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", " << c.moved << " moved on the " << (int) c.thread << " thread");
        Manager m (LinkInfo::Same, c.mode);
        HostView host (m.processor);
        const int partner = m.param (c.partner).getParameterIndex();
        const float before = host.values[(size_t) partner];

        // Blocks run on a thread of their own that lives as long as the host, as in a host.
        std::promise<void> blocksDone, hostDone;
        // applyUpdates runs on this thread before the parameter is moved, so in the audio cases
        // the move comes from the thread that drains the updates. The thread then waits, because
        // it has to be alive while the messages are pumped.
        std::thread audio ([&] {
            m.manager.applyUpdates();
            if (c.thread == Thread::audio)
                host.set (m, c.moved, 60.0f);
            blocksDone.set_value();
            hostDone.get_future().wait();
        });
        // Runs at the end of each case and also when an ASSERT leaves the test early; destroying a
        // thread that was not joined would end the program. It is declared after the promises and
        // the thread, so they still exist when it runs.
        const juce::ScopeGuard stopAudio { [&] {
            hostDone.set_value();
            audio.join();
        } };
        // The drain, and in the audio cases the host's move, are finished before the test goes on.
        blocksDone.get_future().wait();
        if (c.thread == Thread::host)
            std::thread ([&] { host.set (m, c.moved, 60.0f); }).join();
        else if (c.thread == Thread::message)
            host.set (m, c.moved, 60.0f);
        ASSERT_NEAR (m.get (c.partner), 60.0f, 1e-3f) << "the link moved the partner";
        EXPECT_EQ (host.values[(size_t) partner], before) << "the host did not hear of it while its own change was applied";

        // Reported at the next turn of the message loop; from the audio thread by the timer that
        // looks for such moves.
        pumpMessages (c.thread == Thread::audio ? 150 : 0);
        EXPECT_EQ (host.values[(size_t) partner], m.param (c.partner).getValue());
        const auto p = juce::String (partner);
        // The partner's report is a single complete gesture, for index 1 "begin 1, value 1, end
        // 1". The list holds nothing for the moved parameter, whose report came during the host's
        // own call.
        EXPECT_EQ (host.events.joinIntoString (", "), "begin " + p + ", value " + p + ", end " + p);
        EXPECT_NEAR (m.get (c.moved), 60.0f, 1e-3f) << "reporting moved nothing";
    }
}

TEST (ParameterUpdates, FirstDrainRunsEveryCallbackThenOnlyChangedOnesWithTheLatestValue)
{
    BareProcessor processor;
    ParameterManager manager;
    std::vector<ParamData> records;
    // Sized once and not resized later: the callbacks hold a reference to the vector and their own
    // copy of i.
    std::vector<Calls> calls (20);
    for (int i = 0; i < 20; ++i)
    {
        records.push_back (floatRecord (juce::String ("p" + juce::String (i)).toRawUTF8(), 0.0f, 100.0f, 0.0f, (float) i));
        records.back().paramId = "p" + juce::String (i);
        records.back().callback = [&calls, i] (float v) {
            ++calls[(size_t) i].count;
            calls[(size_t) i].last = v;
        };
    }
    manager.init (processor, records, "s");

    // Parameter number i defaults to i, so a callback given another parameter's value would show
    // up.
    manager.applyUpdates();
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (calls[(size_t) i].count, 1);
        EXPECT_NEAR (calls[(size_t) i].last, (float) i, 1e-5f);
    }
    manager.applyUpdates();
    EXPECT_EQ (calls[0].count, 1) << "nothing changed, nothing runs";

    // Far more changes than any queue of IDs would hold: each parameter runs once, with its
    // value as it stands at the drain.
    auto* p3 = manager.apvts->getParameter ("p3");
    auto* p7 = manager.apvts->getParameter ("p7");
    for (int k = 0; k < 5000; ++k)
    {
        p3->setValueNotifyingHost ((float) (k % 100) / 100.0f);
        p7->setValueNotifyingHost (0.25f);
    }
    p3->setValueNotifyingHost (0.9f);
    // What is pending is counted in parameters, not changes: 10001 calls on two parameters leave
    // 2.
    EXPECT_EQ (manager.audioFifo.getNumPending(), 2);
    manager.applyUpdates();
    // Two in total: one from the first drain and one from this one. The value is the 0.9 set last,
    // 90 on the range 0 to 100, and not one of those the loop went through.
    EXPECT_EQ (calls[3].count, 2);
    EXPECT_NEAR (calls[3].last, 90.0f, 1e-4f);
    EXPECT_EQ (calls[7].count, 2);
    EXPECT_NEAR (calls[7].last, 25.0f, 1e-4f);
    EXPECT_EQ (calls[5].count, 1);
    EXPECT_EQ (manager.audioFifo.getNumPending(), 0);
}

// The NaN is dropped at the drain without a call, and it does not block the parameter: the next
// finite value gets through as the first call.
TEST (ParameterUpdates, NonFiniteValuesNeverReachACallback)
{
    Manager m;
    m.param ("c").setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    m.manager.applyUpdates();
    EXPECT_EQ (m.calls[3].count, 0);
    setPlain (m.manager, "c", 0.75f);
    m.manager.applyUpdates();
    EXPECT_EQ (m.calls[3].count, 1);
    EXPECT_FLOAT_EQ (m.calls[3].last, 0.75f);
}

// lastValue keeps the 0.2 from before the load, although the parameter itself has moved on to 0.9.
TEST (ParameterUpdates, LastValuesStayWhileAPresetLoads)
{
    Manager m;
    setPlain (m.manager, "c", 0.2f);
    m.manager.loadingPreset = true;
    setPlain (m.manager, "c", 0.9f);
    m.manager.loadingPreset = false;
    EXPECT_NEAR (m.manager.paramMap.at ("c").lastValue, 0.2f, 1e-6f);
    EXPECT_TRUE (m.manager.audioFifo.isPending (3)) << "the change still reaches the chain";
}

// init gets three records, two of them sharing an ID, and a link whose switch is not among them.
// The parameter named in that link is still flagged as a meta parameter.
TEST (ParameterRegistry, DefaultTextFunctionsEmptyLabelsMetaFlagsAndFirstRecordWins)
{
    BareProcessor processor;
    ParameterManager manager;

    auto seconds = floatRecord ("time", 0.0f, 20.0f, 0.0f, 2.5f);
    seconds.label = " s";
    ParamData type;
    type.type = ParamData::Choice;
    type.paramId = "type";
    type.name = "Type";
    type.choices = { "HALL", "PLATE", "SPRING" };
    // Same ID as the first record but another name, range and default, so the checks below can
    // tell which of the two was kept.
    auto dupe = floatRecord ("time", 0.0f, 1.0f, 0.0f, 0.0f);
    dupe.name = "second";

    LinkInfo link;
    link.paramA = "time";
    link.paramB = "type";
    link.linkParamId = "nothere";
    manager.addLink (link);
    manager.init (processor, { seconds, type, dupe }, "s");

    const auto& t = manager.paramMap.at ("time");
    // The label is appended as it stands, its leading space included. The second argument does not
    // shorten the text: five characters come back for 3, and six for 0.
    EXPECT_EQ (t.valueToText (2.5f, 3), "2.5 s");
    EXPECT_EQ (t.valueToText (10.0f, 0), "10.0 s");
    struct TextCase
    {
        const char* text;
        float value;
    };
    // Leading spaces are skipped and whatever follows the number is ignored. Text without a number
    // gives 0, and so does "nan", so typed text cannot bring in a NaN.
    for (const auto& c : { TextCase { "3.7 s", 3.7f }, TextCase { "  -4.5xyz", -4.5f }, TextCase { "abc", 0.0f }, TextCase { "nan", 0.0f } })
        EXPECT_FLOAT_EQ (t.textToValue (c.text), c.value) << c.text;
    EXPECT_TRUE (t.label.isEmpty()) << "the registry keeps the record without its label";
    EXPECT_EQ (t.name, "time") << "the first record with an ID stays";
    EXPECT_TRUE (t.isMetaParameter);

    const auto& c = manager.paramMap.at ("type");
    // There are three choices, 0 to 2, so 3 and -1 fall just outside on either side and give empty
    // text. Going the other way, case is ignored and an unknown name falls back to the first
    // choice.
    EXPECT_EQ (c.choiceToText (3, 0), "");
    EXPECT_EQ (c.choiceToText (-1, 0), "");
    EXPECT_EQ (c.choiceToText (2, 0), "SPRING");
    EXPECT_EQ (c.textToChoice ("plate"), 1);
    EXPECT_EQ (c.textToChoice ("room"), 0);

    auto* host = manager.apvts->getParameter ("time");
    // The host sees no label because the unit is already part of the text.
    EXPECT_TRUE (host->getLabel().isEmpty());
    // getText takes the normalised value, here 2.5 / 20 = 0.125.
    EXPECT_EQ (host->getText (host->convertTo0to1 (2.5f), 0), "2.5 s");
    EXPECT_TRUE (host->isMetaParameter());
    EXPECT_EQ (manager.getNumParameters(), 2);
    EXPECT_EQ (manager.getValue ("unknown"), 0.0f);
}

// The plain-decimal shortcut of the default text-to-value function gives the framework's reader's
// float bit for bit: the edge texts of the shortcut's pattern, and every value a host's
// automation writes with one to three decimals across the ranges.
TEST (ParameterRegistry, LeadingNumberMatchesTheFrameworksReaderBitForBit)
{
    // The framework's reader can return NaN, while leadingNumber is expected to give 0 there, so
    // the reference is brought to the same rule.
    auto framework = [] (const juce::String& t) {
        const float v = t.getFloatValue();
        return std::isnan (v) ? 0.0f : v;
    };
    // Compares the bytes, because == takes -0 and 0 for equal and "-0" has to keep its sign.
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    // clang-format off
    const char* const edgeTexts[] = { "0", "-0", "+0.0", "-0.0 dB", "50.0", "  -12.5 dB", "100 %", "1.", ".5", "-.25", "007.50", "1.2.3", "1e3",
                                      "2.5E-1", "123456789012345", "1234567890123456", "0.000000000000001", "99.99999999999999", "+", "-", ".",
                                      "\t7.5", "7,5", "nan", "inf", "-inf", "0x10", "20000", "19999.9", "0.1", "-12", "-100 %", "-0.5" };
    // clang-format on
    for (const char* t : edgeTexts)
        EXPECT_TRUE (same (ParameterManager::leadingNumber (t), framework (t)))
            << t << ": " << ParameterManager::leadingNumber (t) << " against " << framework (t);
    // The scale keeps i as the digits of the text: with i = 12345 the texts are 1234.5, 123.45 and
    // 12.345, so the ranges are ±5000, ±500 and ±50. The step of 7 shares no factor with 10, so
    // the last digit still takes each value from 0 to 9.
    for (int decimals = 1; decimals <= 3; ++decimals)
        for (int i = -50000; i <= 50000; i += 7)
        {
            const juce::String t (i / 10.0 * (decimals == 3 ? 0.01 : decimals == 2 ? 0.1 : 1.0), decimals);
            ASSERT_TRUE (same (ParameterManager::leadingNumber (t), framework (t))) << t;
        }
}
