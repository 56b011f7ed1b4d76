// The editor in a real window on a real (virtual) display, rendered through OpenGL, captured as
// pictures of the screen; and the built VST3 opening its editor through the framework's hosting.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "window/WindowTestSupport.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace
{
using namespace editortest;
using windowtest::captureScreen;
using windowtest::pumpUntil;

TEST (RealWindow, OpenGLWindowAtThreeScalesCapturedFromTheScreen)
{
    Plugin plugin;
    plugin.addPreset ("Factory Presets/Warm Tape.afx");
    plugin.addPreset ("User/My Slapback.afx");
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0) << "no display: run under Xvfb";

    const std::tuple<double, int, int> scales[] = { { 0.75, 938, 608 }, { 1.0, 1250, 810 }, { 1.5, 1875, 1215 } };
    for (const auto& [scale, w, h] : scales)
    {
        plugin.processor->setStateProperty ("scale_fac_id", scale);
        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        ASSERT_EQ (editor.getWidth(), w);
        ASSERT_EQ (editor.getHeight(), h);
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.toFront (false);

        // The context really attaches and renders: ask its thread which renderer it runs on.
        std::atomic<bool> ran { false };
        juce::String renderer;
        ASSERT_TRUE (pumpUntil ([&] { return editor.openGLContext.isAttached(); }));
        editor.openGLContext.executeOnGLThread (
            [&] (juce::OpenGLContext&) {
                if (auto* text = juce::gl::glGetString (juce::gl::GL_RENDERER))
                    renderer = juce::String ((const char*) text);
                ran = true;
            },
            false);
        ASSERT_TRUE (pumpUntil ([&] { return ran.load(); })) << "the OpenGL thread never ran";
        EXPECT_TRUE (renderer.isNotEmpty());
        editor.repaint();
        pumpUntil ([] { return false; }, 600);

        const auto name = "screen-" + juce::String (scale, 2) + ".png";
        const auto shot = captureScreen ({ 0, 0, w, h }, pictureFolder().getChildFile (name));
        ASSERT_TRUE (shot.isValid()) << name;
        EXPECT_EQ (shot.getWidth(), w);
        // What the screen shows is the window's own picture: the preset box's light grey.
        const auto box = editor.editorComponent.presetCombo.getBounds().toFloat() * (float) (h / 810.0);
        const auto centre = box.getCentre().toInt() + juce::Point<int> ((int) (box.getWidth() * 0.3f), 0);
        EXPECT_TRUE (near (shot.getPixelAt (centre.x, centre.y), juce::Colour (0xffd9d9d9), 8))
            << name << " " << hex (shot.getPixelAt (centre.x, centre.y));
        // And the grip in the bottom-right corner is grey.
        EXPECT_TRUE (anyNear (
            shot,
            editor.resizeCorner.getBounds().withTrimmedLeft (editor.resizeCorner.getWidth() / 2).withTrimmedTop (editor.resizeCorner.getHeight() / 2),
            juce::Colours::grey, 6))
            << name;
        std::printf ("%s: %d x %d, OpenGL renderer %s\n", name.toRawUTF8(), w, h, renderer.toRawUTF8());
        editor.removeFromDesktop();
    }
}
} // namespace
