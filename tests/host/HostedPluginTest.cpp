// Loads the built VST3 bundle through the framework's own VST3 hosting, the way a host meets it.
#include "processor/ParameterIDs.h"
#include "support/BuiltPlugin.h"
#include "support/HostedState.h"
#include "support/MessagePump.h"
#include "support/TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

// An empty result has to end this test at the ASSERT below, because the first entry is
// dereferenced right after it. The category is only searched for "Fx", so further subcategories
// next to it would still pass.
TEST (HostedPlugin, DescribesItselfAsTheEffect)
{
    juce::VST3PluginFormat format;
    const auto types = describeBuiltPlugin (format);
    ASSERT_EQ (types.size(), 1) << "no plug-in in " << builtPluginBundle();

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Tovrin");
    EXPECT_EQ (d.manufacturerName, "Halvex");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx"));
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (HostedPlugin, AnswersBusesMidiAndPrograms)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tovrin");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    // The argument picks the direction: true counts input buses, false output buses. One of each
    // means the host sees no separate side-chain input.
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    // Both zero and one pass, so the check rules out a list of several programs without fixing how
    // an effect without programs reports itself.
    EXPECT_LE (plugin->getNumPrograms(), 1);
}

// Each layout gets a fresh instance and goes through the host's order: bus layout, play head,
// prepareToPlay, blocks, releaseResources, unload. The 400 blocks of 256 frames come to 102400
// frames, about 2.1 s at 48 kHz.
TEST (HostedPlugin, ProcessesStereoAndMonoBlocksWithAPlayHead)
{
    for (bool mono : { false, true })
    {
        auto plugin = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (plugin, nullptr);

        if (mono)
        {
            // The layout is a copy that is changed and offered back. Input and output turn mono
            // together and before prepareToPlay, and the buffer made below has to have the same
            // channel count.
            auto layout = plugin->getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (plugin->setBusesLayout (layout));
        }

        TestPlayHead playHead;
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (48000.0, 256);

        const int channels = mono ? 1 : 2;
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < 400; ++b)
        {
            // The buffer is processed in place, so the input is written anew for each block. b *
            // 256 + i keeps the sine's phase running across block borders (0.05 rad per frame is
            // about 382 Hz), and adding ch shifts the second channel by one radian so that the two
            // sides differ.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, (float) (0.25 * std::sin (0.05 * (b * 256 + i) + ch)));
            plugin->processBlock (buffer, midi);
            // Advanced after the block, so the first block runs at the play head's starting
            // position.
            playHead.advance (256, 48000.0);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    // This has to come before the peak: std::max (peak, NaN) returns peak, so a
                    // NaN would otherwise vanish from the result unnoticed.
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_GT (peak, 0.01f) << (mono ? "mono" : "stereo") << " came back silent";
        // The input peaks at 0.25, so this bound allows a gain of 16, about 24 dB, and catches a
        // runaway output rather than checking a level.
        EXPECT_LT (peak, 4.0f);

        plugin->releaseResources();
        // Destroyed here by hand while playHead, to which the plug-in was given a pointer, still
        // exists. At the end of the scope playHead would go first, as it is declared later.
        plugin.reset(); // unloads cleanly
    }
}

namespace
{
// Turns the host's message loop until `done` holds, for two seconds at most; returns the
// milliseconds it took. A plug-in without an editor on the host's run loop serves its messages on
// a thread of its own on Linux, so what it reports from there arrives while the host's loop turns.
template <typename Done>
double turnLoopUntil (Done&& done)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The condition is tested before the first pump, so one that already holds returns at once.
    // Running out of time is not reported as a failure: the caller has to check the condition
    // again afterwards.
    while (! done() && juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
        pumpMessages (1);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// The match is exact, including case, and the first hit wins. A miss gives null as well as a
// recorded failure.
juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (128) == name)
            return p;
    // ADD_FAILURE lets the function go on to its return; an ASSERT would not compile here, since
    // it returns without a value.
    ADD_FAILURE() << "no hosted parameter named " << name;
    return nullptr;
}

// Reads the plain value from the plug-in's own state, for example 79.2 for a feedback the host
// holds as 0.8. Unreadable bytes, an unknown id or a missing value all end in -1, which no caller
// here expects, so each of them fails the comparison.
float storedValue (const juce::MemoryBlock& bytes, const char* id)
{
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    return (float) tree.getChildWithProperty ("id", id).getProperty ("value", -1.0f);
}
} // namespace

TEST (HostedPlugin, ShowsTheFortyNineParametersInOrderWithStepsDefaultsAndTexts)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // Later loops index the list up to this count, so a different size must stop the test here.
    ASSERT_EQ (params.size(), ParameterIDs::count);

    // Compared by position and letter for letter, so moving, renaming or recasing one entry fails
    // at its index. The other tests find parameters by these same strings.
    const char* names[] = { "Parallel Active",
                            "Delay Active",
                            "Delay Reset",
                            "Delay Gain",
                            "Delay Damp Freq",
                            "Delay One Active",
                            "Delay One Time",
                            "Delay One Feedback",
                            "Delay Two Active",
                            "Delay Two Time",
                            "Delay Two Feedback",
                            "Reverb Active",
                            "Reverb Reset",
                            "Reverb Gain",
                            "Reverb Type",
                            "Reverb Time",
                            "Reverb Diffusion",
                            "Reverb Size",
                            "Reverb Damp Freq",
                            "Distortion Active",
                            "Distortion Gain",
                            "Distortion Mix",
                            "Distortion Routing",
                            "DIstortion Type",
                            "Distortion Drive",
                            "Filter Active",
                            "Filter HPF Freq",
                            "Filter HPF Res",
                            "Filter HPF Slope",
                            "Filter LPF Freq",
                            "Filter LPF Res",
                            "Filter LPF Slope",
                            "Ducker Active",
                            "Master Input",
                            "Ducker Threshold",
                            "Ducker Release",
                            "Ducker Ratio",
                            "Ducker SC HPF Freq",
                            "Ducker Mix",
                            "Master Mix",
                            "Master Width",
                            "Master Dry Lock",
                            "MasterWetSolo",
                            "Master Limiter Active",
                            "Master Input Gain",
                            "Master Output Gain",
                            "Power",
                            "Host Bypass",
                            "Feedback Link" };
    // Keeps the table as long as the parameter count, since the loop below reads names[i] up to
    // that count.
    ASSERT_EQ ((int) std::size (names), ParameterIDs::count);
    for (int i = 0; i < ParameterIDs::count; ++i)
        EXPECT_EQ (params[i]->getName (128), names[i]) << i;

    // at[k] belongs to texts[k]. The on/off rows use 0, 1, 1 because two steps have no middle
    // position: 0.5 would lie on the border between them.
    struct Row
    {
        const char* name;
        int steps; // 0: continuous, as a VST3 host sees every float parameter
        float defaultNormalised;
        float at[3]; // normalised positions
        const char* texts[3];
    };
    // Defaults are the plain value mapped back to 0..1. For the frequencies the scale is
    // logarithmic from 20 Hz to 20 kHz: 0.5 gives 20 * sqrt (1000) = 632 Hz, and 0.79931 gives 5
    // kHz. The ratio runs linearly from 1 to 10, so 2/9 is 3 : 1. Delay One Feedback at 0.5 is
    // 49.5, and the expected text drops the fraction. With three steps, 0.5 is the middle choice,
    // PLATE.
    const Row rows[] = {
        { "Delay Damp Freq", 0, 0.79931f, { 0.0f, 0.5f, 1.0f }, { "20 Hz", "632 Hz", "20.0 kHz" } },
        { "Filter LPF Freq", 0, 0.50058f, { 0.0f, 0.5f, 1.0f }, { "20 Hz", "632 Hz", "20.0 kHz" } },
        { "Delay One Time", 9, 0.5f, { 0.0f, 0.5f, 1.0f }, { "1/4.", "1/8", "1/16t" } },
        { "Reverb Type", 3, 0.0f, { 0.0f, 0.5f, 1.0f }, { "HALL", "PLATE", "SPRING" } },
        { "Delay One Feedback", 0, 25.0f / 99.0f, { 0.0f, 0.5f, 1.0f }, { "0 %", "49 %", "99 %" } },
        { "Reverb Time", 0, 0.5f, { 0.0f, 0.5f, 1.0f }, { "0.1 s", "2.5 s", "10.0 s" } },
        { "Ducker Release", 0, 249.9f / 499.9f, { 0.0f, 0.5f, 1.0f }, { "0 ms", "250 ms", "500 ms" } },
        { "Delay Gain", 0, 0.5f, { 0.0f, 0.5f, 1.0f }, { "-24.0 dB", "0.0 dB", "24.0 dB" } },
        { "Ducker Ratio", 0, 2.0f / 9.0f, { 0.0f, 0.5f, 1.0f }, { "1.0 : 1", "5.5 : 1", "10.0 : 1" } },
        { "Power", 2, 1.0f, { 0.0f, 1.0f, 1.0f }, { "Off", "On", "On" } },
        { "Host Bypass", 2, 0.0f, { 0.0f, 1.0f, 1.0f }, { "Off", "On", "On" } },
        { "Distortion Active", 2, 0.0f, { 0.0f, 1.0f, 1.0f }, { "Off", "On", "On" } },
    };
    for (const auto& row : rows)
    {
        auto* p = byName (*plugin, row.name);
        ASSERT_NE (p, nullptr);
        // A continuous parameter reports the framework's default step count to the host, so the
        // table's 0 is translated before comparing.
        EXPECT_EQ (p->getNumSteps(), row.steps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : row.steps) << row.name;
        EXPECT_NEAR (p->getDefaultValue(), row.defaultNormalised, 1e-4f) << row.name;
        // A freshly loaded instance has to stand at its defaults, not just announce them. The
        // tolerance covers the defaults written with five decimals.
        EXPECT_NEAR (p->getValue(), row.defaultNormalised, 1e-4f) << row.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (p->getText (row.at[k], 128), row.texts[k]) << row.name << " at " << row.at[k];
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (128), "Host Bypass");
    // Compares pointers, not names: the bypass the host is given must be the very parameter listed
    // at that index, not a second one of the same name.
    EXPECT_EQ (bypass, params[ParameterIDs::hostIndex (ParameterIDs::host_bypass)]);
}

// Delay Two Feedback is never set here, so its 79.2 in the state can only come from the link. The
// state then goes into a second, fresh instance, where leftovers of the first cannot hide a value
// that was not saved.
TEST (HostedPlugin, TheFeedbackLinkMovesItsPartnerAndTheStateRoundTrips)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    auto* one = byName (*plugin, "Delay One Feedback");
    auto* width = byName (*plugin, "Master Width");
    auto* type = byName (*plugin, "Reverb Type");
    auto* hpf = byName (*plugin, "Filter HPF Freq");
    ASSERT_TRUE (one != nullptr && width != nullptr && type != nullptr && hpf != nullptr);
    // setValue takes normalised positions, while the state holds plain values: 0.8 * 99 = 79.2,
    // 0.25 becomes a width of 25, and 1.0 is the last of three reverb types, index 2.
    one->setValue (0.8f); // 79.2 %
    width->setValue (0.25f);
    type->setValue (1.0f);
    hpf->setValue (0.6f);

    const auto bytes = pluginBytesOf (*plugin);
    ASSERT_GT (bytes.getSize(), 0u);
    EXPECT_NEAR (storedValue (bytes, ParameterIDs::delayOneFb), 79.2f, 1e-3f);
    EXPECT_NEAR (storedValue (bytes, ParameterIDs::delayTwoFb), 79.2f, 1e-3f) << "the link moved delay two with delay one";
    EXPECT_NEAR (storedValue (bytes, ParameterIDs::masterWidth), 25.0f, 1e-3f);
    EXPECT_NEAR (storedValue (bytes, ParameterIDs::reverbType), 2.0f, 1e-6f);

    // Bytes out, bytes in: every parameter and the bytes themselves come back the same.
    juce::MemoryBlock saved;
    // This is what a host writes into its project, whereas `bytes` is the plug-in's own tree. Both
    // are compared after the restore.
    plugin->getStateInformation (saved);
    auto restored = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again, saved);
    EXPECT_EQ (pluginBytesOf (*restored), bytes);
    // The partner's move reaches this host once the plug-in has reported it.
    auto* two = byName (*plugin, "Delay Two Feedback");
    // Without this wait the first instance could still show the host the old value of delay two
    // while the restored one shows the new value, and the loop below would fail on that pair.
    turnLoopUntil ([&] { return std::abs (two->getValue() - 0.8f) < 1e-6f; });
    ASSERT_EQ (restored->getParameters().size(), plugin->getParameters().size());
    for (int i = 0; i < plugin->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (restored->getParameters()[i]->getValue(), plugin->getParameters()[i]->getValue())
            << plugin->getParameters()[i]->getName (128);
    // The loop only shows that the two instances agree; this shows that they agree on the moved
    // value.
    EXPECT_NEAR (byName (*restored, "Delay Two Feedback")->getValue(), 0.8f, 1e-4f);

    // Garbage from the host leaves the state as it was.
    juce::MemoryBlock junk (300);
    // A fixed formula, so every run feeds the same bytes.
    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = (char) (i * 37 + 11);
    restored->setStateInformation (junk.getData(), (int) junk.getSize());
    EXPECT_EQ (pluginBytesOf (*restored), bytes);
}

namespace
{
// Runs one block through the hosted plug-in on a thread of its own, as a host's audio thread.
void processOnAudioThread (juce::AudioPluginInstance& plugin, TestPlayHead& playHead)
{
    // The thread is joined before returning, so the references it captured stay valid and the
    // caller can look at the plug-in without racing the block. The input is silent, as only the
    // parameter changes handed over with the block matter.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        playHead.advance (256, 48000.0);
    });
    audio.join();
}

// The plug-in's state with some values replaced, restored by the host.
void setPlain (juce::AudioPluginInstance& plugin, const std::map<juce::String, double>& values)
{
    // Values are plain, so 10.0 means 10 %. They enter as one restored state and not as parameter
    // changes, which is how two feedbacks can stand apart while the link is on. The ASSERT leaves
    // only this helper; the calling test goes on with the failure recorded.
    auto tree = pluginTreeOf (plugin);
    for (const auto& [id, value] : values)
        tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    ASSERT_TRUE (setHostedTree (plugin, tree));
}
} // namespace

// Each case makes one change from the host, checks that the plug-in moved the partner in its own
// state, and then turns the loop until the host sees that move wrapped in a single gesture.
TEST (HostedPlugin, TheHostReadsThePartnersMoveOnceItsOwnChangeHasBeenApplied)
{
    // Stopped, the wrapper hands the host's change to the plug-in on the host's thread; playing,
    // on the audio thread in the next block. Either way it does not pass on the partner's move
    // while it applies the host's own change, and the plug-in reports the move again afterwards
    // from its message thread. Here, with no editor attached to the host's run loop, that is the
    // plug-in's own message thread on Linux, so the host's loop is turned until the report is in.
    struct Case
    {
        const char* what;
        const char* moved;
        const char* partner;
        bool linkOffFirst; // then the switch is what moves the partner
        bool playing;
    };
    const Case cases[] = {
        { "one moves two, stopped", "Delay One Feedback", "Delay Two Feedback", false, false },
        { "two moves one, stopped", "Delay Two Feedback", "Delay One Feedback", false, false },
        { "switching on copies one into two", "Feedback Link", "Delay Two Feedback", true, false },
        { "one moves two, playing", "Delay One Feedback", "Delay Two Feedback", false, true },
        { "two moves one, playing", "Delay Two Feedback", "Delay One Feedback", false, true },
    };
    double slowest[2] = { 0.0, 0.0 }; // stopped, playing
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        TestPlayHead playHead;
        playHead.playing = c.playing;
        plugin->setPlayHead (&playHead);
        plugin->prepareToPlay (48000.0, 256);
        // A first block with the transport already set, so that the stopped and the playing cases
        // differ before the change is made.
        processOnAudioThread (*plugin, playHead);

        auto* moved = byName (*plugin, c.moved);
        auto* partner = byName (*plugin, c.partner);
        auto* one = byName (*plugin, "Delay One Feedback");
        auto* link = byName (*plugin, "Feedback Link");
        ASSERT_TRUE (moved != nullptr && partner != nullptr && one != nullptr && link != nullptr);
        // With the link off, setting delay one leaves delay two alone. The switch is then the
        // change under test and has to bring delay two to 0.8.
        if (c.linkOffFirst)
        {
            link->setValue (0.0f);
            one->setValue (0.8f);
        }

        // The host's side of the gesture around the report, told on whichever thread reports.
        struct Gestures final : juce::AudioProcessorListener
        {
            // The listener interface requires these two callbacks; the test only follows the
            // gestures.
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin " + juce::String (index)); }
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end " + juce::String (index)); }
            // Locked because a report may be added on the plug-in's message thread while the
            // test's thread polls text().
            void add (const juce::String& e)
            {
                const juce::ScopedLock lock (mutex);
                events.add (e);
            }
            juce::String text()
            {
                const juce::ScopedLock lock (mutex);
                return events.joinIntoString (", ");
            }
            juce::CriticalSection mutex;
            juce::StringArray events;
        } gestures;
        // Attached before the change under test, so the report cannot arrive unheard.
        plugin->addListener (&gestures);
        const auto index = juce::String (partner->getParameterIndex());
        // Delay Two Feedback has index 10, so the expected text is "begin 10, end 10". A repeated
        // report or a gesture on another parameter makes the text longer and fails the comparison.
        const auto oneGesture = "begin " + index + ", end " + index;

        moved->setValue (c.linkOffFirst ? 1.0f : 0.8f);
        // While playing, the change waits for the next block, so one has to run before the
        // plug-in's state can show the move.
        if (c.playing)
            processOnAudioThread (*plugin, playHead);
        // Kept for the failure message only. It is not asserted, since the report may already have
        // come in on another thread.
        const float stale = partner->getValue();
        // Checked before waiting, to tell a link that did not move the partner from a move that
        // was not reported to the host.
        EXPECT_NEAR (storedValue (pluginBytesOf (*plugin), partner == one ? ParameterIDs::delayOneFb : ParameterIDs::delayTwoFb), 79.2f, 1e-3f)
            << "the plug-in moved the partner";

        auto& slowestHere = slowest[c.playing ? 1 : 0];
        // Waits for the value and the complete gesture together, because the value can change
        // before the gesture's end arrives. A timeout shows up in the two checks that follow.
        slowestHere =
            std::max (slowestHere, turnLoopUntil ([&] { return std::abs (partner->getValue() - 0.8f) < 1e-6f && gestures.text() == oneGesture; }));
        EXPECT_NEAR (partner->getValue(), 0.8f, 1e-6f) << "the host still reads " << stale;
        EXPECT_EQ (gestures.text(), oneGesture) << "one gesture around the report";
        // The plug-in outlives `gestures`, which is declared later, and would otherwise keep a
        // pointer to a destroyed listener.
        plugin->removeListener (&gestures);
    }
    std::printf ("the host read the partner's move within %.1f ms stopped, %.1f ms playing\n", slowest[0], slowest[1]);
}

// After a reload the host writes each value back singly, with the link on. Writing delay one's 10
// % must not drag delay two from 80 to 10, nor may writing delay two change delay one.
TEST (HostedPlugin, AHostWritingBackItsValuesAfterAReloadKeepsBothFeedbacksAsSaved)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, double> stored; // empty: the pair as the link joined it
        float one, two;                        // plain values after the reload
    };
    const Case cases[] = {
        { "joined by the link", {}, 79.2f, 79.2f },
        { "saved apart with the link on", { { ParameterIDs::delayOneFb, 10.0 }, { ParameterIDs::delayTwoFb, 80.0 } }, 10.0f, 80.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto session = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (session, nullptr);
        juce::MemoryBlock project;
        if (c.stored.empty())
        {
            byName (*session, "Delay One Feedback")->setValue (0.8f);
            auto* two = byName (*session, "Delay Two Feedback");
            // The host's value of delay two has to be up to date before it is collected below;
            // otherwise the old 25 % would be written back after the reload.
            turnLoopUntil ([&] { return std::abs (two->getValue() - 0.8f) < 1e-6f; });
            session->getStateInformation (project);
        }
        else
        {
            setPlain (*session, c.stored);
            session->getStateInformation (project);
        }

        // The project holds the plug-in's state and every value the host knows.
        std::vector<float> hostValues;
        // Collected right after the state was saved, so both describe the same moment.
        for (auto* p : session->getParameters())
            hostValues.push_back (p->getValue());

        auto reloaded = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (reloaded, nullptr);
        TestPlayHead playHead;
        reloaded->setPlayHead (&playHead);
        reloaded->prepareToPlay (48000.0, 256);
        reloaded->setStateInformation (project.getData(), (int) project.getSize());
        const auto& params = reloaded->getParameters();
        ASSERT_EQ ((size_t) params.size(), hostValues.size());
        // Written in index order: delay one, then delay two, and the link itself last.
        for (int i = 0; i < params.size(); ++i)
            params[i]->setValue (hostValues[(size_t) i]);
        processOnAudioThread (*reloaded, playHead); // and once more through the audio thread
        // An unwanted move would be reported late, and there is no event to wait for when all is
        // well, so the loop turns for a fixed time before the checks.
        pumpMessages (100);

        const auto bytes = pluginBytesOf (*reloaded);
        EXPECT_NEAR (storedValue (bytes, ParameterIDs::delayOneFb), c.one, 1e-3f);
        EXPECT_NEAR (storedValue (bytes, ParameterIDs::delayTwoFb), c.two, 1e-3f);
        // The link must still be on; with it off, two values staying apart would prove nothing.
        EXPECT_NEAR (storedValue (bytes, ParameterIDs::feedbackLink), 1.0f, 1e-6f);
        for (int i = 0; i < params.size(); ++i)
            EXPECT_FLOAT_EQ (params[i]->getValue(), hostValues[(size_t) i]) << params[i]->getName (128);
    }
}
