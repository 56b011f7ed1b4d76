// Pictures of the whole window, rendered headless in software, for a person to look at: every
// scale, power on and off, and the preset browser open. They are written to the build tree's
// "pictures" folder; the test checks only that they were made and cover the window.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"

namespace
{
using namespace editortest;

TEST (EditorPictures, WindowAtEveryScaleWithPowerAndBrowser)
{
    Plugin plugin;
    plugin.addPreset ("Factory Presets/Warm Tape.afx");
    plugin.addPreset ("Factory Presets/Wide Hall.afx");
    plugin.addPreset ("User/My Slapback.afx");
    plugin.addPreset ("Drums/Snare Room.afx");

    struct Case
    {
        double scale;
        bool power;
        bool browser;
        const char* name;
    };
    const Case cases[] = {
        { 0.75, true, false, "window-0.75.png" },    { 1.0, true, false, "window-1.00.png" },
        { 1.5, true, false, "window-1.50.png" },     { 1.0, false, false, "window-1.00-power-off.png" },
        { 1.0, true, true, "window-1.00-browser.png" }, { 1.5, true, true, "window-1.50-browser.png" },
    };
    for (const auto& c : cases)
    {
        plugin.processor->setStateProperty ("scale_fac_id", c.scale);
        plugin.parameter ("power").setValueNotifyingHost (c.power ? 1.0f : 0.0f);
        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        if (c.browser)
            editor.editorComponent.presetCombo.mouseDown (mouseAt (editor.editorComponent.presetCombo, { 300.0f, 13.0f }));
        pump (10);
        const auto image = snapshot (editor);
        EXPECT_EQ (image.getWidth(), editor.getWidth()) << c.name;
        EXPECT_TRUE (writePng (image, c.name)) << c.name;
    }
    plugin.parameter ("power").setValueNotifyingHost (1.0f);
}
} // namespace
