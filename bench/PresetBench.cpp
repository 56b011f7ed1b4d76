// Preset store costs on the message thread, for preset trees of several sizes: one "Curr_Preset"
// record (with the rescan it may need), one load, one step to the next preset and one save. The
// trees are written and then dated an hour back, as a preset folder that has sat on disk; the
// "after a change" rows touch a category folder before every record, which makes the store walk
// the whole tree again.
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <filesystem>

namespace
{
// A temporary preset folder and a processor opened on it, both gone when the benchmark function
// returns.
struct Tree
{
    Tree (int presets, int perCategory)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-preset-bench-" + juce::Uuid().toString()))
    {
        juce::MemoryBlock state;
        {
            // Every preset file gets this one default state. The inner scope ends the source
            // processor before its folder is deleted.
            HalvexTovrinAudioProcessor source (root.getChildFile ("Source"));
            source.getStateInformation (state);
        }
        root.getChildFile ("Source").deleteRecursively (false);
        for (int i = 0; i < presets; ++i)
        {
            // A few presets of each category lie one folder deeper.
            auto folder = root.getChildFile ("Category " + juce::String (i / perCategory));
            // With 25 presets per category, numbers 0, 5, 10, 15 and 20 of the first go into Sub.
            // Creating Sub also creates the category folder above it.
            if (i % 5 == 0)
                folder = folder.getChildFile ("Sub");
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (i) + ".afx").replaceWithData (state.getData(), state.getSize());
        }
        // Made before the dating below so that it is dated as well; BM_SavePreset writes into it.
        root.getChildFile ("User").createDirectory();

        namespace fs = std::filesystem;
        // Dating has to follow the last write, because adding a file or folder renews the
        // modification time of the folder that holds it. Only folders are dated; the preset files
        // keep their fresh times.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours (1);
        std::error_code ec;
        const fs::path top (root.getFullPathName().toStdString());
        // The iterator below visits what lies under the top folder but not the folder itself, so
        // it is dated separately.
        fs::last_write_time (top, past, ec);
        for (const auto& entry : fs::recursive_directory_iterator (top, ec))
            if (entry.is_directory (ec))
                fs::last_write_time (entry.path(), past, ec);

        // Opened last, so the processor meets the tree complete and already dated.
        processor = std::make_unique<HalvexTovrinAudioProcessor> (root);
    }
    ~Tree()
    {
        // Members are destroyed only after this body has run, so without the reset the processor
        // would still be alive while its folder is deleted.
        processor.reset();
        root.deleteRecursively (false);
    }

    PresetManager& manager() { return *processor->presetManager; }

    juce::File root;
    std::unique_ptr<HalvexTovrinAudioProcessor> processor;
};

void pump() { pumpMessages (1); }

int perCategory (const benchmark::State& state) { return (int) state.range (1); }

// The category count rounds up: 10 presets at 25 per category give (10 + 24) / 25 = 1, and 1000
// give 40. The User folder is not counted.
void label (benchmark::State& state)
{
    state.counters["presets"] = (double) state.range (0);
    state.counters["categories"] = (double) ((state.range (0) + state.range (1) - 1) / state.range (1));
}

void BM_RecordCurrentPreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0), perCategory (state));
    auto& m = tree.manager();
    const auto first = m.getPresetsInCategory (PresetManager::AllCat).getFirst();
    for (auto _ : state)
        m.setCurrentPreset (first.file, first.category.toString());
    // Any messages the calls left queued are delivered here, outside the timed loop and while the
    // tree still exists.
    pump();
    label (state);
}

void BM_RecordAfterAChange (benchmark::State& state)
{
    Tree tree ((int) state.range (0), perCategory (state));
    auto& m = tree.manager();
    const auto first = m.getPresetsInCategory (PresetManager::AllCat).getFirst();
    const auto marker = tree.root.getChildFile ("Category 0/marker.txt");
    bool flip = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Creating and deleting alternate because each changes the folder's entries and so its
        // date; creating a file that already exists would change nothing. The pause keeps this
        // file work out of the figure.
        if ((flip = ! flip))
            marker.create();
        else
            marker.deleteFile();
        state.ResumeTiming();
        m.setCurrentPreset (first.file, first.category.toString());
    }
    pump();
    label (state);
}

void BM_LoadPreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0), perCategory (state));
    auto& m = tree.manager();
    const auto all = m.getPresetsInCategory (PresetManager::AllCat);
    int i = 0;
    // Successive loads take different files, though their contents are identical. The modulo needs
    // a list that isn't empty; the smallest tree registered below has 10 presets.
    for (auto _ : state)
        benchmark::DoNotOptimize (m.loadPreset (all[i++ % all.size()]));
    pump();
    label (state);
}

void BM_StepToNextPreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0), perCategory (state));
    auto& m = tree.manager();
    for (auto _ : state)
        m.incrementPreset (true);
    pump();
    label (state);
}

void BM_SavePreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0), perCategory (state));
    auto& m = tree.manager();
    // The target stays the same, so once a save has succeeded the later ones find the file already
    // there.
    const auto target = tree.root.getChildFile ("User/Saved.afx");
    for (auto _ : state)
        benchmark::DoNotOptimize (m.savePreset (target));
    pump();
    label (state);
}
} // namespace

// {presets, presets per category}
BENCHMARK (BM_RecordCurrentPreset)->Args ({ 10, 25 })->Args ({ 1000, 25 })->Args ({ 5000, 100 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RecordAfterAChange)->Args ({ 1000, 25 })->Args ({ 5000, 100 })->Unit (benchmark::kMillisecond);
// The three sizes make 1, 40 and 50 categories, so the largest tree grows mainly in presets per
// category.
BENCHMARK (BM_LoadPreset)->Args ({ 10, 25 })->Args ({ 1000, 25 })->Args ({ 5000, 100 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StepToNextPreset)->Args ({ 10, 25 })->Args ({ 1000, 25 })->Args ({ 5000, 100 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SavePreset)->Args ({ 10, 25 })->Args ({ 1000, 25 })->Args ({ 5000, 100 })->Unit (benchmark::kMillisecond);
