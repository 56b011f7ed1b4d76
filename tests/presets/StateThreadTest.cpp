// A host saves and restores the state on its own thread while the message thread loads, saves and
// steps presets and writes the editor's scale: every write to the state tree and every copy of it
// for the host hold the processor's state lock. Built and run under ThreadSanitizer too.
#include "presets/PresetTestSupport.h"

#include <atomic>
#include <thread>

using namespace presettest;

// Races a host thread, which saves without pause and restores on every third round, against a loop
// of preset steps, saves, loads and property writes on one processor. Preset files and both states
// to restore are ready before the thread starts, so it only reads them. The state tree is
// inspected directly only after the join.
TEST (StateThreads, AHostSavesAndRestoresWhileTheMessageThreadMovesThePresets)
{
    TempRoot root;
    {
        auto source = makeProcessor (root.file ("Source"));
        for (int i = 0; i < 4; ++i)
        {
            randomise (*source, 100 + i);
            writeBytes (root.file ((i < 2 ? "Bass/P" : "Keys/P") + juce::String (i) + ".afx"), stateOf (*source));
        }
        // Drops the helper processor's own folder so that the root under test keeps only the
        // presets written above.
        root.file ("Source").deleteRecursively();
    }
    writeBytes (root.file ("Keys/Cut.afx"), juce::MemoryBlock ("tovrin", 6));

    auto counts = std::make_shared<DialogCounts>();
    auto p = makeProcessor (root.dir, counts);
    auto& m = *p->presetManager;
    ASSERT_TRUE (m.loadPreset (PresetManager::Preset (root.file ("Bass/P0.afx"), "Bass")));
    const auto namingP0 = stateOf (*p);
    // Moves the live values away from the captured state, so restoring it makes a real change.
    randomise (*p, 7);
    const auto plain = [] {
        TempRoot r;
        HalvexTovrinAudioProcessor bare (r.dir);
        return stateOf (bare);
    }();

    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 }, unreadable { 0 };
    std::thread host ([&] {
        while (! done.load())
        {
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            if (! StateReader::readState (saved.getData(), saved.getSize()).has_value())
                ++unreadable;
            // Restores alternate: round 0 takes namingP0, round 3 plain, round 6 namingP0 again.
            const auto& restore = rounds % 2 == 0 ? namingP0 : plain;
            if (rounds % 3 == 0)
                p->setStateInformation (restore.getData(), (int) restore.getSize());
            ++rounds;
        }
    });

    // Runs on past 120 moves until the host has done 30 rounds, which include ten restores (0, 3,
    // ... 27).
    for (int i = 0; i < 120 || rounds.load() < 30; ++i)
    {
        m.incrementPreset (i % 3 != 0);
        if (i % 5 == 0)
            m.savePreset (root.file ("User/Saved" + juce::String (i % 3) + ".afx"));
        if (i % 7 == 0)
            m.loadPreset (PresetManager::Preset (root.file ("Keys/P3.afx"), "Keys"));
        p->setStateProperty ("scale_fac_id", 0.75 + 0.05 * (i % 10));
        // Only a lower bound, since a restore can land between the write and this read.
        EXPECT_GE ((double) p->getStateProperty ("scale_fac_id", 1.0), 0.75);
        pump (1);
    }
    done = true;
    host.join();
    pump();

    EXPECT_EQ (unreadable.load(), 0) << "every state the host saved reads back";
    EXPECT_EQ (counts->load, 0);
    const auto final = stateOf (*p);
    ASSERT_TRUE (StateReader::readState (final.getData(), final.getSize()).has_value());
    int records = 0;
    for (const auto& child : p->parameterManager.apvts->state)
        records += child.hasType (PresetManager::CurrentPresetTreeId) ? 1 : 0;
    // Zero is allowed too: the plain state comes from a processor that never loaded a preset.
    EXPECT_LE (records, 1);
    std::printf ("state threads: %d host save rounds (a restore every third) beside the message thread's preset moves\n", rounds.load());
}
