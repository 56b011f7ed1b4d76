// The preset bar of the built VST3's editor, loaded through the framework's host and played with
// the X test extension's pointer: a click on the box, even where it once stepped presets, only
// opens the browser; the browser lists presets copied into the folder while the plug-in ran; the
// visible arrows step; the power switched off by the host closes the browser, and a click where its
// rows were loads nothing; the box's name fades with the power off by automation. What the host can
// see of the plug-in: its state (the current preset's record) and the screen.
#include "editor/EditorTestSupport.h"
#include "support/BuiltPlugin.h"
#include "support/HostedState.h"
#include "window/WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace windowtest;

// The current preset's file as the plug-in records it in its state ("" until one is current).
juce::String currentFile (juce::AudioPluginInstance& plugin)
{
    return pluginTreeOf (plugin).getChildWithName ("Curr_Preset").getProperty ("Curr_File").toString();
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}

// Places in the content at 1250 x 810, which the window at scale 1 at the screen's corner shows one
// to one: the box spans x 466..1071 at y 36..63, its arrow buttons 469..493 and 1044..1068, the
// save button 1011..1041; the browser drops from y 68, its lists start 12 points lower, the
// category list up to x 700, rows 18 points high.
const juce::Point<int> whereTheBoxOnceSteppedForward { 540, 49 };
const juce::Point<int> nextButton { 1056, 49 };
const juce::Point<int> firstCategoryRow { 520, 89 }, firstPresetRow { 780, 89 }, secondPresetRow { 780, 107 };
const juce::Rectangle<int> browserFace { 760, 70, 200, 8 };
const juce::Rectangle<int> boxName { 640, 40, 140, 20 };

bool browserShown (const juce::File& folder)
{
    const auto shot = captureScreen (browserFace, folder.getChildFile ("preset-bar-browser-face.png"));
    return shot.isValid() && editortest::near (shot.getPixelAt (100, 4), juce::Colour (0xffd9d9d9), 4);
}

// The darkest pixel of the name, by its brightness.
float darkestOfName (const juce::File& file)
{
    const auto shot = captureScreen (boxName, file);
    float darkest = 1.0f;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            darkest = std::min (darkest, shot.getPixelAt (x, y).getPerceivedBrightness());
    return darkest;
}

TEST (PresetBarByMouse, HostedVst3)
{
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (setHostedProperty (*plugin, "scale_fac_id", 1.0));

    // Two presets copied into the folder after the plug-in scanned it (the same bytes as its state).
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Halvex/Tovrin/Presets");
    const auto bytes = pluginBytesOf (*plugin);
    ASSERT_GT (bytes.getSize(), 0u);
    const auto alpha = root.getChildFile ("Factory Presets/Alpha.afx"), beta = root.getChildFile ("Factory Presets/Beta.afx");
    ASSERT_TRUE (alpha.getParentDirectory().createDirectory());
    ASSERT_TRUE (alpha.replaceWithData (bytes.getData(), bytes.getSize()) && beta.replaceWithData (bytes.getData(), bytes.getSize()));

    HostedEditorWindow window (*plugin, 800);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_EQ (window.editor->getWidth(), 1250);

    FakeMouse mouse;
    ASSERT_TRUE (mouse.ok());
    const auto folder = editortest::pictureFolder();
    const auto nudge = [&mouse] { mouse.nudge(); };
    ASSERT_FALSE (browserShown (folder));
    ASSERT_EQ (currentFile (*plugin), "");

    // Where the box once loaded the next preset: the browser opens and nothing is loaded.
    mouse.click (whereTheBoxOnceSteppedForward);
    settleUntil ([&] { return browserShown (folder); }, nudge, 3000);
    EXPECT_TRUE (browserShown (folder));
    EXPECT_EQ (currentFile (*plugin), "") << "the box never loads a preset";

    // The copied presets are listed: their category first, then its first row loads Alpha.
    mouse.click (firstCategoryRow);
    settle (300);
    mouse.click (firstPresetRow);
    settleUntil ([&] { return currentFile (*plugin) == alpha.getFullPathName(); }, nudge, 3000);
    EXPECT_EQ (currentFile (*plugin), alpha.getFullPathName());
    EXPECT_TRUE (browserShown (folder)) << "a row leaves the browser open";

    // The visible arrow steps.
    mouse.click (nextButton);
    settleUntil ([&] { return currentFile (*plugin) == beta.getFullPathName(); }, nudge, 3000);
    EXPECT_EQ (currentFile (*plugin), beta.getFullPathName());
    const float nameOn = darkestOfName (folder.getChildFile ("preset-bar-name-power-on.png"));

    // The host switches the power off: the browser closes, and a click where its rows were loads
    // nothing. The name fades.
    auto* power = parameterNamed (*plugin, "Power");
    ASSERT_NE (power, nullptr);
    power->setValueNotifyingHost (0.0f);
    settleUntil ([&] { return ! browserShown (folder); }, [] {}, 3000);
    EXPECT_FALSE (browserShown (folder));
    mouse.click (firstPresetRow);
    mouse.click (secondPresetRow);
    settle (500);
    EXPECT_EQ (currentFile (*plugin), beta.getFullPathName());
    const float nameOff = darkestOfName (folder.getChildFile ("preset-bar-name-power-off.png"));
    EXPECT_LT (nameOn, 0.35f) << "the name is dark with the power on";
    EXPECT_GT (nameOff, nameOn + 0.25f) << "and faded with it off";

    // Power on again: the browser stays closed until the box is clicked.
    power->setValueNotifyingHost (1.0f);
    settle (500);
    EXPECT_FALSE (browserShown (folder));
    EXPECT_NEAR (darkestOfName (folder.getChildFile ("preset-bar-name-power-on-again.png")), nameOn, 0.05f);
    mouse.click (whereTheBoxOnceSteppedForward);
    settleUntil ([&] { return browserShown (folder); }, nudge, 3000);
    EXPECT_TRUE (browserShown (folder));
    EXPECT_EQ (currentFile (*plugin), beta.getFullPathName());

    mouse.moveTo ({ 1240, 805 });
}
} // namespace
