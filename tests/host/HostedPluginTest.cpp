// Loads the built VST3 bundle through the framework's own VST3 hosting, the way a host meets it.
#include "support/TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The bundle folder two levels above the module binary: hosts are given the bundle, not the .so.
const juce::String vst3Path = juce::File (HT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Path);
    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace

TEST (HostedPlugin, DescribesItselfAsTheEffect)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Path);
    ASSERT_EQ (types.size(), 1) << "no plug-in in " << vst3Path;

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
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tovrin");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_LE (plugin->getNumPrograms(), 1);
}

TEST (HostedPlugin, ProcessesStereoAndMonoBlocksWithAPlayHead)
{
    for (bool mono : { false, true })
    {
        auto plugin = loadPlugin (48000.0, 256);
        ASSERT_NE (plugin, nullptr);

        if (mono)
        {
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
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, (float) (0.25 * std::sin (0.05 * (b * 256 + i) + ch)));
            plugin->processBlock (buffer, midi);
            playHead.advance (256, 48000.0);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_GT (peak, 0.01f) << (mono ? "mono" : "stereo") << " came back silent";
        EXPECT_LT (peak, 4.0f);

        plugin->releaseResources();
        plugin.reset(); // unloads cleanly
    }
}
