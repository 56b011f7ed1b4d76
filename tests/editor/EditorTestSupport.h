#pragma once

// Shared pieces of the editor tests: a processor on a temporary preset root with counting dialogs,
// snapshots of components, pixel probes, mouse events made by hand, the folder where the pictures
// go, and (from SetParameter.h) setPlain.

#include "presets/PresetTestSupport.h"
#include "support/RepaintRecorder.h"
#include "support/SetParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace editortest
{
using presettest::pump;
using presettest::TempRoot;

inline juce::Image snapshot (juce::Component& c, float scale = 1.0f) { return c.createComponentSnapshot (c.getLocalBounds(), true, scale); }

inline juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Channels agree within `tolerance` (0..255).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    auto d = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y); };
    return d (a.getRed(), b.getRed()) <= tolerance && d (a.getGreen(), b.getGreen()) <= tolerance && d (a.getBlue(), b.getBlue()) <= tolerance
           && d (a.getAlpha(), b.getAlpha()) <= tolerance;
}

// Whether some pixel of `area` is within `tolerance` of `colour`.
inline bool anyNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// Whether a component asked to repaint exactly the `expected` pixels.
inline ::testing::AssertionResult areaIs (const juce::RectangleList<int>& actual, const juce::RectangleList<int>& expected)
{
    if (RepaintRecorder::sameArea (actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "repainted " << RepaintRecorder::describe (actual) << ", expected "
                                         << RepaintRecorder::describe (expected);
}

// Pixels of `image` inside `area` that are not fully transparent.
inline int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++n;
    return n;
}

// A left-button press at `position` (component coordinates) as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, clicks, false);
}

// Where the tests write the pictures of the window.
inline juce::File pictureFolder()
{
    auto dir = juce::File (HT_PICTURE_DIR);
    dir.createDirectory();
    return dir;
}

inline bool writePng (const juce::Image& image, const juce::String& name)
{
    auto file = pictureFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// A processor on its own temporary preset root whose dialogs only count.
struct Plugin
{
    Plugin() : counts (std::make_shared<presettest::DialogCounts>()), processor (presettest::makeProcessor (root.dir, counts)) {}

    PresetManager& presets() { return *processor->presetManager; }

    // Saves the current state as a preset at `relative` under the root.
    juce::File addPreset (const juce::String& relative)
    {
        auto file = root.file (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (presets().savePreset (file)) << relative;
        pump();
        return file;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameterManager.apvts->getParameter (id); }

    TempRoot root;
    std::shared_ptr<presettest::DialogCounts> counts;
    std::unique_ptr<HalvexTovrinAudioProcessor> processor;
};
} // namespace editortest
