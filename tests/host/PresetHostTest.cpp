// The user's default preset through the built VST3 bundle, loaded the way a host loads it. The
// module finds its presets under ~/.config, resolved from HOME, which the test main has pointed
// at a private folder for this run.
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/BuiltPlugin.h"
#include "support/TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace
{
// Checks which values a new plug-in instance starts with, depending on what lies at the default
// preset's path. The fixture empties the preset folder around each test, and defaults() records an
// instance made with no preset there. One test saves a randomised preset and expects new instances
// to match it; the other puts unusable things at that path and expects the recorded defaults.
// Snapshots are compared by parameter name, and play then shows that the instance still processes
// audio.
std::map<juce::String, float> valuesByName (juce::AudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        values[parameter->getName (1024)] = parameter->getValue();
    return values;
}

void expectSame (const std::map<juce::String, float>& actual, const std::map<juce::String, float>& expected, const std::string& what)
{
    // Comparing the sizes first catches extra parameters, which the loop over the expected names
    // would not notice.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (const auto& [name, value] : expected)
    {
        const auto found = actual.find (name);
        ASSERT_NE (found, actual.end()) << what << ": no parameter " << name;
        EXPECT_NEAR (found->second, value, 1.0e-6f) << what << ": " << name;
    }
}

// Runs a few blocks: the instance must still work.
void play (juce::AudioPluginInstance& plugin)
{
    TestPlayHead playHead;
    plugin.setPlayHead (&playHead);
    plugin.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.1f * (float) std::sin (0.01 * (b * 256 + i)));
        plugin.processBlock (buffer, midi);
        playHead.advance (256, 48000.0);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
    plugin.releaseResources();
    // The play head is a local object, so the plug-in must let go of it before this function
    // returns.
    plugin.setPlayHead (nullptr);
}

struct PresetHost : public ::testing::Test
{
    void SetUp() override
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // The folder is deleted recursively below, so the test first insists on a home directory
        // whose name starts with "ht-home-", and then on a preset root inside it.
        ASSERT_TRUE (home.getFileName().startsWith ("ht-home-")) << "refusing to touch presets under " << home.getFullPathName();
        root = HalvexTovrinAudioProcessor::defaultPresetRootDirectory();
        ASSERT_TRUE (root.isAChildOf (home)) << root.getFullPathName();
        root.deleteRecursively (false);
        defaultPreset = root.getChildFile ("User/Default Preset.afx");
    }

    void TearDown() override { root.deleteRecursively (false); }

    // The values of an instance made while no default preset exists.
    std::map<juce::String, float> defaults()
    {
        // The folder is created even though no preset is wanted yet, because the tests later write
        // straight to a path inside it.
        defaultPreset.getParentDirectory().createDirectory();
        defaultPreset.deleteRecursively (false);
        auto plugin = loadBuiltPlugin();
        // This function returns a value, so it can't use a fatal check; a failed load is recorded
        // and gives an empty map.
        EXPECT_NE (plugin, nullptr);
        return plugin != nullptr ? valuesByName (*plugin) : std::map<juce::String, float> {};
    }

    juce::File root, defaultPreset;
};
} // namespace

TEST_F (PresetHost, ADefaultPresetSavedFromAConfiguredInstanceIsAppliedByANewOne)
{
    const auto atDefaults = defaults();

    // An instance configured and saved under the name the user gives the default preset.
    HalvexTovrinAudioProcessor configured (root);
    juce::Random rng (44);
    // Converting to a plain value and back snaps the random position to one the parameter can
    // hold. With three choices, 0.4 becomes index 1 and then 0.5. An unsnapped value could come
    // back different from the preset.
    for (auto* parameter : configured.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (rng.nextFloat())));
    ASSERT_TRUE (configured.presetManager->savePreset (defaultPreset));
    const auto expected = valuesByName (configured);

    int moved = 0;
    for (const auto& [name, value] : expected)
        moved += std::abs (value - atDefaults.at (name)) > 1.0e-3f ? 1 : 0;
    // Without enough moved values, an instance that ignored the preset could pass the comparison
    // below.
    ASSERT_GT (moved, 30) << "the configuration must differ from the defaults";

    // The second instance shows that loading and playing the first one left the preset usable.
    for (int instance = 0; instance < 2; ++instance)
    {
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        expectSame (valuesByName (*plugin), expected, "instance " + std::to_string (instance));
        play (*plugin);
    }
}

TEST_F (PresetHost, ABrokenDefaultPresetLeavesANewInstanceAtItsDefaults)
{
    const auto atDefaults = defaults();

    // This processor gets a preset root beside the tested one, so making it does not touch the
    // folder under test. That folder lies outside root, so it is removed separately at the end.
    HalvexTovrinAudioProcessor source (root.getSiblingFile ("Elsewhere"));
    juce::MemoryBlock good;
    source.getStateInformation (good);
    juce::MemoryBlock noise (2048);
    juce::Random (99).fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case
    {
        const char* what;
        // Puts the broken item at the given path and returns whether that worked, so a case that
        // was never set up is not taken for a pass.
        std::function<bool (const juce::File&)> make;
    };
    // Opening a pipe for plain reading blocks until a writer appears, so in the last case a loader
    // that simply opened the path would hang instead of failing.
    const std::vector<Case> cases {
        { "empty file", [] (const juce::File& f) { return f.create().wasOk(); } },
        { "a folder of that name", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "random bytes", [&] (const juce::File& f) { return f.replaceWithData (noise.getData(), noise.getSize()); } },
        { "a state cut short", [&] (const juce::File& f) { return f.replaceWithData (good.getData(), good.getSize() / 3); } },
        { "a pipe nobody writes", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; } },
    };

    for (const auto& c : cases)
    {
        // The previous case may have left a file, a folder or a pipe, so the path is cleared
        // before the next item is made.
        defaultPreset.deleteRecursively (false);
        ASSERT_TRUE (c.make (defaultPreset)) << c.what;
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr) << c.what;
        expectSame (valuesByName (*plugin), atDefaults, c.what);
        play (*plugin);
    }
    root.getSiblingFile ("Elsewhere").deleteRecursively (false);
}
