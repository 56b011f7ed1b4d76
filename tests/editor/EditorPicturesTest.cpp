// Pictures of the whole window, rendered headless in software, for a person to look at: every
// scale with power on and off, the preset browser open, and the window beside an overlay of the
// rectangles every control should fill (drawn from the tests' own table). They are written to the
// build tree's "pictures" folder. Pixel probes on the window at scale 1 check what the sections
// draw where a user looks first.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/SectionTables.h"

#include <cmath>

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
        { 0.75, true, false, "window-0.75.png" },
        { 1.0, true, false, "window-1.00.png" },
        { 1.5, true, false, "window-1.50.png" },
        { 0.75, false, false, "window-0.75-power-off.png" },
        { 1.0, false, false, "window-1.00-power-off.png" },
        { 1.5, false, false, "window-1.50-power-off.png" },
        { 1.0, true, true, "window-1.00-browser.png" },
        { 1.5, true, true, "window-1.50-browser.png" },
    };
    for (const auto& c : cases)
    {
        plugin.processor->setStateProperty ("scale_fac_id", c.scale);
        plugin.parameter (ParameterIDs::power).setValueNotifyingHost (c.power ? 1.0f : 0.0f);
        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        if (c.browser)
            editor.editorComponent.presetCombo.mouseDown (mouseAt (editor.editorComponent.presetCombo, { 300.0f, 13.0f }));
        pump (10);
        const auto image = snapshot (editor);
        EXPECT_EQ (image.getWidth(), editor.getWidth()) << c.name;
        EXPECT_TRUE (writePng (image, c.name)) << c.name;
    }
    plugin.parameter (ParameterIDs::power).setValueNotifyingHost (1.0f);
}

// A long preset name in the box and a category longer than the browser's list, the browser open,
// at every scale: the names that a musician saves.
TEST (EditorPictures, LongNamesAndALongListAtEveryScale)
{
    Plugin plugin;
    for (int i = 1; i <= 30; ++i)
        plugin.addPreset ("Factory Presets/Ambient Cathedral Shimmer Wash with Dotted Echoes, Variation " + juce::String (i).paddedLeft ('0', 2)
                          + ".afx");
    plugin.addPreset ("User/Slap.afx");
    const auto current =
        plugin.addPreset ("Factory Presets/Ambient Cathedral Shimmer Wash with Dotted Eighth Echoes and a Long Spring Tail, Wide.afx");
    ASSERT_TRUE (plugin.presets().loadPreset (PresetManager::Preset (current, "Factory Presets")));
    pump();

    for (const double scale : { 0.75, 1.0, 1.5 })
    {
        plugin.processor->setStateProperty ("scale_fac_id", scale);
        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        auto& combo = editor.editorComponent.presetCombo;
        combo.mouseDown (mouseAt (combo, { 300.0f, 13.0f }));
        pump (10);
        auto& list = editor.editorComponent.presetWindow.presetList;
        ASSERT_TRUE (editor.editorComponent.presetWindow.isVisible());
        ASSERT_EQ (list.getSelectedRow(), 30) << "the last of the category";
        EXPECT_TRUE (list.getLocalBounds().contains (list.getRowPosition (30, true))) << "opened on the current preset";
        const auto name = "window-" + juce::String (scale, 2) + "-long-names.png";
        EXPECT_TRUE (writePng (snapshot (editor), name)) << name;
    }
}

// The window at scale 1, where its pixels are the content's coordinates.
juce::Image windowAtScaleOne (Plugin& plugin)
{
    plugin.processor->setStateProperty ("scale_fac_id", 1.0);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    EXPECT_EQ (editor.getWidth(), 1250);
    pump (5);
    return snapshot (editor);
}

// Where the value arc of a knob with bounds `knob` (content coordinates) passes at `fraction` of
// the travel, by the look and feel's geometry: the area inset by 5, R the smaller half, the arc's
// line 0.6 of a fifth of R inside an inset of 3.2 fifths, from 1.25 pi clockwise over 1.5 pi.
juce::Point<int> arcPixel (juce::Rectangle<int> knob, float fraction)
{
    const float w = (float) knob.getWidth() - 10.0f, h = (float) knob.getHeight() - 10.0f;
    const float cx = (float) knob.getX() + 5.0f + w / 2.0f, cy = (float) knob.getY() + 5.0f + h / 2.0f;
    const float L = 0.2f * std::min (w, h) / 2.0f;
    const float R2 = std::min (w - 3.2f * L, h - 3.2f * L) / 2.0f;
    const float radius = R2 - 0.6f * L / 2.0f;
    const float angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * fraction);
    // The pixel whose centre lies nearest the arc's centre line.
    return { (int) std::floor (cx + radius * std::sin (angle)), (int) std::floor (cy - radius * std::cos (angle)) };
}

juce::Rectangle<int> inContent (const char* section, juce::Rectangle<int> r) { return r + sectiontables::sectionBounds (section).getPosition(); }

TEST (EditorPictures, SectionProbesAtTheBuiltSize)
{
    const juce::Colour delayAccent (0xffc9782d), filterAccent (0xffc92d2d), duckerAccent (0xffc92dc2), distortionAccent (0xff8adc22);
    const juce::Colour plate (0xff292b32), black (0xff000000);
    Plugin plugin;
    auto image = windowAtScaleOne (plugin);

    // The delay's reset dot lit in the accent (its default is on): the round button's centre.
    const auto reset = inContent ("Delay", { 234, 15, 29, 28 });
    const juce::Point<int> resetDot (reset.getX() + 14, reset.getY() + 14);
    EXPECT_TRUE (near (pixel (image, resetDot.x, resetDot.y), delayAccent, 3)) << hex (pixel (image, resetDot.x, resetDot.y));

    // The unit-one feedback at its default of 25 %: the arc halfway along its value is the accent,
    // the arc's path past the value is not.
    const auto feedback = inContent ("Delay", { 30, 198, 75, 95 });
    const float fraction = 25.0f / 99.0f;
    const auto onArc = arcPixel (feedback, fraction / 2.0f), pastArc = arcPixel (feedback, 0.8f);
    EXPECT_TRUE (near (pixel (image, onArc.x, onArc.y), delayAccent, 4)) << hex (pixel (image, onArc.x, onArc.y));
    EXPECT_FALSE (near (pixel (image, pastArc.x, pastArc.y), delayAccent, 60)) << hex (pixel (image, pastArc.x, pastArc.y));

    // The link and dry-lock plates, just inside their edges where the buttons do not reach.
    const auto linkPlate = inContent ("Delay", sectiontables::delayLinkPlate);
    const auto lockPlate = inContent ("Master", sectiontables::masterDryLockPlate);
    EXPECT_TRUE (near (pixel (image, linkPlate.getX() + 1, linkPlate.getCentreY()), plate, 2))
        << hex (pixel (image, linkPlate.getX() + 1, linkPlate.getCentreY()));
    EXPECT_TRUE (near (pixel (image, lockPlate.getX() + 1, lockPlate.getCentreY()), plate, 2))
        << hex (pixel (image, lockPlate.getX() + 1, lockPlate.getCentreY()));

    // The high-pass pair at 12 dB: its 12 dB dot lit, its 24 dB dot dark. A 67 x 29 round
    // button's face is the 19 px square centred at (33.5, 14.5).
    const auto hp12 = inContent ("Filter", { 8, 306, 67, 29 }), hp24 = inContent ("Filter", { 59, 306, 67, 29 });
    EXPECT_TRUE (near (pixel (image, hp12.getX() + 33, hp12.getY() + 14), filterAccent, 3))
        << hex (pixel (image, hp12.getX() + 33, hp12.getY() + 14));
    EXPECT_TRUE (near (pixel (image, hp24.getX() + 33, hp24.getY() + 14), black, 3)) << hex (pixel (image, hp24.getX() + 33, hp24.getY() + 14));

    // "Fixed": dark at its default, lit once `duckerInput` is on.
    const auto fixed = inContent ("Ducker", { 233, 15, 28, 28 });
    const juce::Point<int> fixedDot (fixed.getX() + 14, fixed.getY() + 14);
    EXPECT_TRUE (near (pixel (image, fixedDot.x, fixedDot.y), black, 3)) << hex (pixel (image, fixedDot.x, fixedDot.y));

    // The distortion's drive arc (50 %): translucent while the strip is off, exactly its accent
    // once on.
    const auto drive = inContent ("Distortion", { 454, 0, 60, 80 });
    const auto driveArc = arcPixel (drive, 0.25f);
    EXPECT_FALSE (near (pixel (image, driveArc.x, driveArc.y), distortionAccent, 20)) << hex (pixel (image, driveArc.x, driveArc.y));

    // The delay's gain grows its arc from 12 o'clock: at 0 dB there is none on either side.
    const auto gain = inContent ("Delay", { 92, 278, 87, 106 });
    const auto leftOfTop = arcPixel (gain, 0.4f), rightOfTop = arcPixel (gain, 0.6f);
    EXPECT_FALSE (near (pixel (image, leftOfTop.x, leftOfTop.y), delayAccent, 60)) << hex (pixel (image, leftOfTop.x, leftOfTop.y));
    EXPECT_FALSE (near (pixel (image, rightOfTop.x, rightOfTop.y), delayAccent, 60)) << hex (pixel (image, rightOfTop.x, rightOfTop.y));

    plugin.parameter (ParameterIDs::delayGain).setValueNotifyingHost (0.75f); // +12 dB
    plugin.parameter (ParameterIDs::duckerInput).setValueNotifyingHost (1.0f);
    plugin.parameter (ParameterIDs::distortionActive).setValueNotifyingHost (1.0f);
    plugin.parameter (ParameterIDs::delayReset).setValueNotifyingHost (0.0f);
    image = windowAtScaleOne (plugin);
    EXPECT_TRUE (near (pixel (image, fixedDot.x, fixedDot.y), duckerAccent, 3)) << hex (pixel (image, fixedDot.x, fixedDot.y));
    EXPECT_TRUE (near (pixel (image, driveArc.x, driveArc.y), distortionAccent, 2)) << hex (pixel (image, driveArc.x, driveArc.y));
    EXPECT_TRUE (near (pixel (image, resetDot.x, resetDot.y), black, 3)) << hex (pixel (image, resetDot.x, resetDot.y));
    EXPECT_TRUE (near (pixel (image, rightOfTop.x, rightOfTop.y), delayAccent, 4)) << hex (pixel (image, rightOfTop.x, rightOfTop.y));
    EXPECT_FALSE (near (pixel (image, leftOfTop.x, leftOfTop.y), delayAccent, 60)) << hex (pixel (image, leftOfTop.x, leftOfTop.y));
}

// The window beside itself with every rectangle of the tests' table drawn over it: each control's
// outline in its section's accent, each section's in white, the plates dashed in grey.
juce::Image withOverlay (const juce::Image& window)
{
    const int gap = 20;
    juce::Image sheet (juce::Image::ARGB, window.getWidth() * 2 + gap, window.getHeight(), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101010));
    g.drawImageAt (window, 0, 0);
    g.drawImageAt (window, window.getWidth() + gap, 0);
    g.setOrigin (window.getWidth() + gap, 0);

    Plugin plugin;
    HalvexTovrinEditorComponent content (*plugin.processor);
    for (const auto& s : sectiontables::sections (content))
    {
        g.setColour (juce::Colours::white);
        g.drawRect (s.bounds, 1);
        g.setColour (juce::Colour (s.accent));
        for (const auto& child : s.children)
            g.drawRect (child.bounds + s.bounds.getPosition(), 1);
    }
    const float dashes[] = { 3.0f, 2.0f };
    g.setColour (juce::Colours::lightgrey);
    for (const auto& [section, r] : { std::pair<const char*, juce::Rectangle<int>> { "Delay", sectiontables::delayLinkPlate },
                                      std::pair<const char*, juce::Rectangle<int>> { "Master", sectiontables::masterDryLockPlate } })
    {
        const auto p = inContent (section, r).toFloat();
        for (const auto& line : { juce::Line<float> (p.getTopLeft(), p.getTopRight()), juce::Line<float> (p.getTopRight(), p.getBottomRight()),
                                  juce::Line<float> (p.getBottomRight(), p.getBottomLeft()), juce::Line<float> (p.getBottomLeft(), p.getTopLeft()) })
            g.drawDashedLine (line, dashes, 2, 1.0f);
    }
    return sheet;
}

TEST (EditorPictures, WindowBesideTheOverlayOfItsRectangles)
{
    for (const bool power : { true, false })
    {
        Plugin plugin;
        plugin.parameter (ParameterIDs::power).setValueNotifyingHost (power ? 1.0f : 0.0f);
        const auto sheet = withOverlay (windowAtScaleOne (plugin));
        EXPECT_EQ (sheet.getWidth(), 2 * 1250 + 20);
        EXPECT_TRUE (writePng (sheet, power ? "overlay-1.00.png" : "overlay-1.00-power-off.png"));
    }
}
} // namespace
