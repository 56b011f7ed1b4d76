// Preset store costs on the message thread, for preset trees of several sizes: one "Curr_Preset"
// record (which rescans the whole tree two to four times), one load and one save.
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Tree
{
    explicit Tree (int presets)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-preset-bench-" + juce::Uuid().toString()))
    {
        juce::MemoryBlock state;
        {
            HalvexTovrinAudioProcessor source (root.getChildFile ("Source"));
            source.getStateInformation (state);
        }
        root.getChildFile ("Source").deleteRecursively (false);
        for (int i = 0; i < presets; ++i)
        {
            // 25 presets to a category, a few of them one folder deeper.
            auto folder = root.getChildFile ("Category " + juce::String (i / 25));
            if (i % 5 == 0)
                folder = folder.getChildFile ("Sub");
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (i) + ".afx").replaceWithData (state.getData(), state.getSize());
        }
        processor = std::make_unique<HalvexTovrinAudioProcessor> (root);
    }
    ~Tree()
    {
        processor.reset();
        root.deleteRecursively (false);
    }

    PresetManager& manager() { return *processor->presetManager; }

    juce::File root;
    std::unique_ptr<HalvexTovrinAudioProcessor> processor;
};

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

void BM_RecordCurrentPreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0));
    auto& m = tree.manager();
    const auto first = m.getPresetsInCategory (PresetManager::AllCat).getFirst();
    for (auto _ : state)
        m.setCurrentPreset (first.file, first.category.toString());
    pump();
    state.counters["presets"] = (double) state.range (0);
}

void BM_LoadPreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0));
    auto& m = tree.manager();
    const auto all = m.getPresetsInCategory (PresetManager::AllCat);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (m.loadPreset (all[i++ % all.size()]));
    pump();
    state.counters["presets"] = (double) state.range (0);
}

void BM_SavePreset (benchmark::State& state)
{
    Tree tree ((int) state.range (0));
    auto& m = tree.manager();
    const auto target = tree.root.getChildFile ("User/Saved.afx");
    for (auto _ : state)
        benchmark::DoNotOptimize (m.savePreset (target));
    pump();
    state.counters["presets"] = (double) state.range (0);
}
} // namespace

BENCHMARK (BM_RecordCurrentPreset)->Arg (10)->Arg (100)->Arg (1000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoadPreset)->Arg (10)->Arg (100)->Arg (1000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SavePreset)->Arg (10)->Arg (1000)->Unit (benchmark::kMicrosecond);
