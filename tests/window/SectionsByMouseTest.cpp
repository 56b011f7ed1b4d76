// The sections played with a real mouse: pointer events made by the X server's test extension
// reach the window on the virtual display as a user's would. A knob dragged, a selector's menu
// item chosen, a switch clicked: each is one begin/end gesture around the change, as a listener
// on the parameters sees it; a knob double-clicked changes nothing. Once on the editor in this
// process, once on the built VST3's editor loaded through the framework's host.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "support/BuiltPlugin.h"
#include "support/HostedState.h"
#include "support/ParameterLog.h"
#include "window/WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using editortest::Plugin;
using namespace windowtest;

// Places in the content at 1250 x 810, which a window at scale 1 at the screen's corner shows
// one to one.
const juce::Point<int> reverbTimeKnob { 349 + 30 + 37, 321 + 53 + 47 };
const juce::Point<int> reverbResetButton { 349 + 233 + 14, 321 + 15 + 14 };
const juce::Rectangle<int> reverbTypeSelector { 349 + 85, 321 + 139, 100, 40 };
const juce::Point<int> delayTwoSwitch { 69 + 189 + 14, 321 + 48 + 14 };
const juce::Point<int> delayOneFeedbackKnob { 69 + 30 + 37, 321 + 198 + 47 };

// The menu of a selector opens right under it; its items are 50 points high.
juce::Point<int> menuItem (juce::Rectangle<int> selector, int index) { return { selector.getCentreX(), selector.getBottom() + 2 + 50 * index + 25 }; }

// The gesture of one action, as the listener logs it: begin, at least one value, end, all of
// `name` and nothing else.
void expectOneGesture (const ParameterLog& log, const std::string& name, const std::string& what)
{
    const auto events = log.events();
    ASSERT_GE (events.size(), 3u) << what << ": " << log.text();
    EXPECT_EQ (events.front(), "begin " + name) << what << ": " << log.text();
    EXPECT_EQ (events.back(), "end " + name) << what << ": " << log.text();
    EXPECT_EQ (log.count ("begin"), 1) << what << ": " << log.text();
    EXPECT_EQ (log.count ("end"), 1) << what << ": " << log.text();
    EXPECT_GE (log.count ("value", name), 1) << what << ": " << log.text();
    EXPECT_EQ (log.count ("value"), log.count ("value", name)) << what << ": " << log.text();
    std::printf ("%s: begin, %d values, end of %s\n", what.c_str(), log.count ("value"), name.c_str());
}

// Names the parameters as `log` does for this processor: IDs in process, display names hosted.
struct Names
{
    std::string reverbTime, reverbReset, reverbType, delayTwoActive, delayOneFb;
};

// Plays the window that shows `processor`'s parameters at the screen's corner.
void playTheSections (juce::AudioProcessor& processor, const Names& n, const std::string& where)
{
    FakeMouse mouse;
    ASSERT_TRUE (mouse.ok()) << "no XTest on the display";
    ParameterLog log (processor);
    auto parameter = [&] (const std::string& name) -> juce::AudioProcessorParameter& {
        for (auto* p : processor.getParameters())
            if (ParameterLog::nameOf (*p) == name)
                return *p;
        throw std::runtime_error ("no parameter " + name);
    };

    // A drag up the reverb's time knob.
    log.clear();
    const auto timeBefore = parameter (n.reverbTime).getValue();
    mouse.drag (reverbTimeKnob, reverbTimeKnob - juce::Point<int> (0, 60));
    const auto gestureEnded = [&log] { return log.count ("end") > 0; };
    const auto nudge = [&mouse] { mouse.nudge(); };
    settleUntil (gestureEnded, nudge);
    expectOneGesture (log, n.reverbTime, where + ": knob drag");
    EXPECT_GT (parameter (n.reverbTime).getValue(), timeBefore + 0.1f) << where;

    // A click on the reverb's reset button (on by default).
    log.clear();
    mouse.click (reverbResetButton);
    settleUntil (gestureEnded, nudge);
    expectOneGesture (log, n.reverbReset, where + ": switch click");
    EXPECT_EQ (parameter (n.reverbReset).getValue(), 0.0f) << where;

    // The unit-two switch of the delay.
    log.clear();
    mouse.click (delayTwoSwitch);
    settleUntil (gestureEnded, nudge);
    expectOneGesture (log, n.delayTwoActive, where + ": unit switch click");
    EXPECT_EQ (parameter (n.delayTwoActive).getValue(), 0.0f) << where;

    // The reverb's type: open the menu, choose its third item ("SPRING").
    log.clear();
    mouse.click (reverbTypeSelector.getCentre());
    settle (1000); // the menu's window must be up before its item is clicked
    EXPECT_EQ (log.text(), "(nothing)") << where << ": opening the menu writes nothing";
    mouse.click (menuItem (reverbTypeSelector, 2));
    settleUntil (gestureEnded, nudge);
    expectOneGesture (log, n.reverbType, where + ": menu choice");
    EXPECT_EQ (parameter (n.reverbType).getValue(), 1.0f) << where << " SPRING is the last of three";

    // A double-click on a feedback knob changes nothing.
    log.clear();
    const auto feedbackBefore = parameter (n.delayOneFb).getValue();
    parameter (n.delayOneFb).setValueNotifyingHost (0.6f);
    settle (100);
    const auto set = parameter (n.delayOneFb).getValue();
    EXPECT_NE (set, feedbackBefore);
    log.clear();
    mouse.doubleClick (delayOneFeedbackKnob);
    settle (150);
    EXPECT_EQ (parameter (n.delayOneFb).getValue(), set) << where << ": " << log.text();
    EXPECT_EQ (log.count ("value"), 0) << where << ": " << log.text();

    mouse.moveTo ({ 1240, 805 });
}

TEST (SectionsByMouse, InProcess)
{
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";
    Plugin plugin;
    plugin.processor->setStateProperty ("scale_fac_id", 1.0);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    ASSERT_EQ (editor.getWidth(), 1250);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    settle (500);

    // The selector's menu opens where the played positions expect it, the same for the hosted
    // editor, whose menus this process cannot see.
    FakeMouse mouse;
    ASSERT_TRUE (mouse.ok());
    mouse.click (reverbTypeSelector.getCentre());
    juce::Rectangle<int> menu;
    settleUntil (
        [&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &editor && c->isShowing())
                    menu = c->getScreenBounds();
            return ! menu.isEmpty();
        },
        [] {});
    settle (200); // the menu's final size
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &editor && c->isShowing())
            menu = c->getScreenBounds();
    EXPECT_EQ (menu.getY(), reverbTypeSelector.getBottom()) << menu.toString();
    EXPECT_NEAR (menu.getHeight(), 3 * 50 + 4, 2) << menu.toString();
    mouse.click ({ 1240, 20 }); // closes it without a choice
    settle (300);
    EXPECT_EQ (plugin.parameter (ParameterIDs::reverbType).getValue(), 0.0f);

    playTheSections (
        *plugin.processor,
        { ParameterIDs::reverbTime, ParameterIDs::reverbReset, ParameterIDs::reverbType, ParameterIDs::delayTwoActive, ParameterIDs::delayOneFb },
        "in process");
    editor.removeFromDesktop();
}

TEST (SectionsByMouse, HostedVst3)
{
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    ASSERT_TRUE (setHostedProperty (*plugin, "scale_fac_id", 1.0));
    HostedEditorWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_EQ (window.editor->getWidth(), 1250);

    playTheSections (*plugin, { "Reverb Time", "Reverb Reset", "Reverb Type", "Delay Two Active", "Delay One Feedback" }, "hosted");
}
} // namespace
