// A fixed, seeded run of mutated preset files through loadPreset: none may crash or hang, and
// every one that is refused leaves the state and the current preset as they were. Prints how many
// inputs ran and how long they took.
#include "presets/PresetTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace presettest;

namespace
{
// Returns a copy of the seed with one to four random edits, each applied to the result of the one
// before. All choices come from rng, so the same seed and order of calls give the same inputs. The
// result may be empty or longer than the seed.
juce::MemoryBlock mutate (const juce::MemoryBlock& seed, const juce::MemoryBlock& other, juce::Random& rng)
{
    juce::MemoryBlock b (seed);
    const int edits = 1 + rng.nextInt (4);
    for (int e = 0; e < edits; ++e)
    {
        // Size, position and pointer are taken anew for every edit, because the one before may
        // have resized the block and moved its memory. An emptied block gives position 0, since
        // nextInt needs a range above zero.
        const auto size = (int) b.getSize();
        const int at = size > 0 ? rng.nextInt (size) : 0;
        auto* bytes = static_cast<uint8_t*> (b.getData());
        switch (rng.nextInt (8))
        {
            case 0: // one bit
                if (size > 0)
                    bytes[at] ^= (uint8_t) (1u << rng.nextInt (8));
                break;
            case 1: // a byte that counts and markers treat specially
            {
                static constexpr uint8_t special[] = { 0x00, 0x01, 0x04, 0x05, 0x07, 0x7f, 0x80, 0x84, 0xff };
                if (size > 0)
                    bytes[at] = special[rng.nextInt ((int) sizeof (special))];
                break;
            }
            case 2: // any byte
                if (size > 0)
                    bytes[at] = (uint8_t) rng.nextInt (256);
                break;
            case 3: // cut the tail
                // Keeps the bytes before the position; position 0 leaves an empty block, which the
                // size checks of later edits allow for.
                b.setSize ((size_t) at);
                break;
            case 4: // remove a run
                // Removes 0 to 63 bytes. A run that would pass the end simply cuts the tail there.
                b.removeSection ((size_t) at, (size_t) rng.nextInt (64));
                break;
            case 5: // insert random bytes
            {
                juce::MemoryBlock extra ((size_t) (1 + rng.nextInt (16)));
                rng.fillBitsRandomly (extra.getData(), extra.getSize());
                b.insert (extra.getData(), extra.getSize(), (size_t) at);
                break;
            }
            case 6: // repeat a run
            {
                // The run stops at the end of the block: with 1000 bytes and position 950 it is at
                // most 50 long. For an empty block it is 0 and the edit does nothing.
                const int n = juce::jmin (size - at, 1 + rng.nextInt (200));
                if (n > 0)
                {
                    // The run is copied out first, because the insert makes the block grow and may
                    // move the very bytes it would be reading.
                    const juce::MemoryBlock run (bytes + at, (size_t) n);
                    b.insert (run.getData(), run.getSize(), (size_t) at);
                }
                break;
            }
            default: // splice in part of another state
            {
                const int from = rng.nextInt ((int) other.getSize());
                const int n = juce::jmin ((int) other.getSize() - from, 1 + rng.nextInt (300));
                // Overwrites n bytes with n bytes of the other state, so the length normally stays
                // the same. Near the end it grows: with 1000 bytes, position 900 and n = 200, the
                // removal leaves 900 and the insert makes 1100.
                b.removeSection ((size_t) at, (size_t) n);
                b.insert (static_cast<const char*> (other.getData()) + from, (size_t) n, juce::jmin ((size_t) at, b.getSize()));
                break;
            }
        }
    }
    return b;
}
} // namespace

TEST (PresetFuzz, MutatedPresetFilesNeverCrashAndRefusedOnesChangeNothing)
{
    int runs = 20000;
    // The variable sets the number of runs. Text that is no number reads as 0 and is raised to 1,
    // which also keeps the time per input below from dividing by zero.
    if (const char* env = std::getenv ("HT_PRESET_FUZZ_RUNS"))
        runs = juce::jmax (1, juce::String (env).getIntValue());

    TempRoot root;
    auto counts = std::make_shared<DialogCounts>();
    auto p = makeProcessor (root.dir, counts);
    auto& m = *p->presetManager;

    randomise (*p, 1);
    // The seed comes from a real save, so it holds a record of the current preset for the edits to
    // damage, besides the parameters.
    ASSERT_TRUE (m.savePreset (root.file ("User/Seed.afx")));
    const auto seed = contentOf (root.file ("User/Seed.afx"));
    HalvexTovrinAudioProcessor otherInstance (root.file ("Other"));
    randomise (otherInstance, 2);
    const auto other = stateOf (otherInstance);

    const auto file = root.file ("Bank/Fuzz.afx");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The seed is fixed and the number of runs does not touch the generator, so the input number
    // in a failure message names the same bytes in the next run.
    juce::Random rng (0x7e57);
    int applied = 0, refused = 0, failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
    {
        const auto bytes = mutate (seed, other, rng);
        {
            // Rewritten in place without a sync: the run measures loading, not the disk.
            std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            // The stream is closed at the end of this block, which hands its buffered bytes to the
            // file before the load reads it.
            out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
            ASSERT_TRUE (out.good());
        }

        // Taken anew for each input, because one that was applied has changed the state the next
        // refusal is measured against.
        const auto before = stateOf (*p);
        const auto current = m.currentPreset;
        if (m.loadPreset (PresetManager::Preset (file, "Bank")))
        {
            ++applied;
            // The counter goes up only when the condition before it holds. At most nine failures
            // are printed, while the full number still reaches the check at the end.
            if (m.currentPreset != PresetManager::Preset (file, "Bank") && ++failures < 10)
                ADD_FAILURE() << "input " << i << ": an applied preset is not current";
        }
        else
        {
            ++refused;
            if ((stateOf (*p) != before || m.currentPreset != current) && ++failures < 10)
                ADD_FAILURE() << "input " << i << ": a refused file changed the state";
        }
        // Runs the steps the loads have posted, so they do not pile up over the whole run. With
        // 20000 inputs this happens 40 times.
        if (i % 500 == 0)
            pump (1);
    }
    pump (1);
    // The time covers the whole loop, including the edits, the file writes and the state
    // comparisons. The figure per input is therefore an upper bound for a load.
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::cout << "[ preset fuzz ] " << runs << " mutated preset files: " << applied << " applied, " << refused << " refused, in " << seconds << " s ("
              << (seconds * 1.0e6 / runs) << " us each)" << std::endl;
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (counts->load, 0);
    // Without a single refusal, the check that refused files change nothing would never have run.
    EXPECT_GT (refused, 0);
}
