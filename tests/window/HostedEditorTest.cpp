// The built VST3 module, loaded through the framework's VST3 hosting, opens its own editor in a
// real window, follows the host's resizes within its limits and reopens at the stored scale.
#include "support/BuiltPlugin.h"
#include "support/HostedState.h"
#include "window/WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using windowtest::HostedEditorWindow;
using windowtest::pumpUntil;

void setStoredScale (juce::AudioPluginInstance& plugin, double scale)
{
    ASSERT_TRUE (setHostedProperty (plugin, "scale_fac_id", scale));
    ASSERT_DOUBLE_EQ (storedScale (plugin), scale);
}

TEST (HostedEditor, OpensResizesWithinItsLimitsAndReopensAtTheStoredScale)
{
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    setStoredScale (*plugin, 1.0);
    {
        HostedEditorWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 1250);
        EXPECT_EQ (window.editor->getHeight(), 810);
        EXPECT_DOUBLE_EQ (storedScale (*plugin), 1.0);

        // The host resizes: the plug-in takes the size through its limits and stores its scale.
        // (asked width, height) -> what the plug-in's limits make of it (the aspect is kept, so the
        // smallest size may round to either neighbour of 937 x 607).
        const std::tuple<int, int, int, int> asks[] = {
            { 1500, 972, 1500, 972 },
            { 3000, 3000, 1875, 1215 },
            { 1875, 810, 1250, 810 },
            { 400, 300, 937, 607 },
        };
        for (const auto& [askW, askH, w, h] : asks)
        {
            window.editor->setSize (askW, askH);
            pumpUntil ([&, hh = h] { return std::abs (window.editor->getHeight() - hh) <= 1; }, 1000);
            const auto what = std::to_string (askW) + " x " + std::to_string (askH);
            EXPECT_NEAR (window.editor->getWidth(), w, 1) << what;
            EXPECT_NEAR (window.editor->getHeight(), h, 1) << what;
            EXPECT_DOUBLE_EQ (storedScale (*plugin), (double) ((float) window.editor->getHeight() / 810.0f)) << what;
        }
        window.editor->setSize (1500, 972);
        pumpUntil ([&] { return window.editor->getHeight() == 972; }, 1000);
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);

    // Closed and opened again: the stored scale gives the same size.
    HostedEditorWindow again (*plugin);
    ASSERT_NE (again.editor, nullptr);
    EXPECT_EQ (again.editor->getWidth(), 1500);
    EXPECT_EQ (again.editor->getHeight(), 972);
}

TEST (HostedEditor, WithTheEditorOpenTheHostReadsTheFeedbackPartnersMoveAfterOneTurnOfItsLoop)
{
    // An open editor puts the plug-in's messages on the host's run loop, so the host's thread is
    // the plug-in's message thread: the report of the partner's move, posted while the host's own
    // change was applied, is delivered by the host's next turn of its loop.
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    HostedEditorWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);

    auto byName = [&] (const char* name) -> juce::AudioProcessorParameter* {
        for (auto* p : plugin->getParameters())
            if (p->getName (128) == name)
                return p;
        return nullptr;
    };
    auto* one = byName ("Delay One Feedback");
    auto* two = byName ("Delay Two Feedback");
    auto* link = byName ("Feedback Link");
    ASSERT_TRUE (one != nullptr && two != nullptr && link != nullptr);

    struct Step
    {
        juce::AudioProcessorParameter* moved;
        float value;
        juce::AudioProcessorParameter* partner;
        float partnerValue;
    };
    const Step steps[] = {
        { one, 0.8f, two, 0.8f }, { two, 0.3f, one, 0.3f }, { link, 0.0f, two, 0.3f }, { one, 0.5f, two, 0.3f }, { link, 1.0f, two, 0.5f }
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.moved->getName (128) << " set to " << s.value);
        s.moved->setValue (s.value);
        pumpMessages (0);
        EXPECT_NEAR (s.partner->getValue(), s.partnerValue, 1e-6f);
    }
}
} // namespace
