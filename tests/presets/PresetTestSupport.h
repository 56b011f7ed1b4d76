#pragma once

// Shared pieces of the preset tests: a temporary preset root, processors built on it with the
// dialogs replaced by counters, a listener that records what it is told, and the message pump.

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace presettest
{
// A fresh folder under the system's temporary folder (a unique name: test programs run side by
// side), removed with everything in it (links are removed, never followed; by the file system's
// own calls, since it may hold names the framework cannot take).
struct TempRoot
{
    TempRoot() : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ht-presets-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all (dir.getFullPathName().toStdString(), ec);
    }

    juce::File file (const juce::String& relative) const { return dir.getChildFile (relative); }

    juce::File dir;
};

// Delivers what the managers posted.
inline void pump (int ms = 30) { pumpMessages (ms); }

using ::stateOf;

// The state of a new instance with no preset applied (its own empty preset root).
inline juce::MemoryBlock freshState()
{
    TempRoot root;
    HalvexTovrinAudioProcessor p (root.dir);
    return stateOf (p);
}

// Normalised values agree to float rounding: a value travels through its plain form.
inline void expectSameValues (const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << what << ": parameter " << i;
}

inline juce::MemoryBlock contentOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

inline void writeBytes (const juce::File& f, const juce::MemoryBlock& bytes)
{
    f.getParentDirectory().createDirectory();
    // The framework deletes a file it is asked to fill with nothing.
    if (bytes.isEmpty())
        ASSERT_TRUE (f.deleteFile() && f.create().wasOk()) << f.getFullPathName();
    else
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize())) << f.getFullPathName();
}

inline std::vector<float> valuesOf (juce::AudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}

// Moves every parameter to a seeded random position that its range allows (a switch keeps a
// stray 0.3 as its normalised value, but the state holds only off or on).
inline void randomise (juce::AudioProcessor& p, juce::int64 seed)
{
    juce::Random rng (seed);
    for (auto* parameter : p.getParameters())
    {
        float v = rng.nextFloat();
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            v = ranged->convertTo0to1 (ranged->convertFrom0to1 (v));
        parameter->setValueNotifyingHost (v);
    }
}

inline juce::String recordedFile (HalvexTovrinAudioProcessor& p)
{
    return p.parameterManager.apvts->state.getChildWithName (PresetManager::CurrentPresetTreeId)[PresetManager::CurrentPresetFileId].toString();
}

inline juce::String recordedCategory (HalvexTovrinAudioProcessor& p)
{
    return p.parameterManager.apvts->state.getChildWithName (PresetManager::CurrentPresetTreeId)[PresetManager::CurrentPresetCatId].toString();
}

struct DialogCounts
{
    int save = 0, load = 0, confirm = 0;
    bool replaceAnswer = false;
};

// A processor on the given root whose dialogs only count.
inline std::unique_ptr<HalvexTovrinAudioProcessor> makeProcessor (const juce::File& root, std::shared_ptr<DialogCounts> counts = {})
{
    auto p = std::make_unique<HalvexTovrinAudioProcessor> (root);
    if (counts == nullptr)
        counts = std::make_shared<DialogCounts>();
    auto& d = p->presetManager->dialogs;
    d.openSaveDialog = [counts] { ++counts->save; };
    d.openLoadDialog = [counts] { ++counts->load; };
    d.confirmReplace = [counts] (const juce::File&, std::function<void (bool)> answer) {
        ++counts->confirm;
        answer (counts->replaceAnswer);
    };
    return p;
}

struct Recorder : public PresetManager::PresetManagerListener
{
    Recorder() = default;
    Recorder (std::vector<std::string>* sharedLog, std::string ownTag) : log (sharedLog), tag (std::move (ownTag)) {}

    void presetChanged (const PresetManager::Preset& p) override
    {
        changed.push_back (p);
        threads.push_back (std::this_thread::get_id());
        if (log != nullptr)
            log->push_back (tag);
    }
    void presetListChanged() override
    {
        ++listChanged;
        threads.push_back (std::this_thread::get_id());
    }

    std::vector<PresetManager::Preset> changed;
    std::vector<std::thread::id> threads;
    int listChanged = 0;
    std::vector<std::string>* log = nullptr;
    std::string tag;
};

inline std::string describe (const PresetManager::Preset& p) { return (p.category.toString() + "/" + p.name.toString()).toStdString(); }
} // namespace presettest
