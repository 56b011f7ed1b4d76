#pragma once

// The editor's raster pictures, drawn in code: the combo face, the round button, the knob face and
// the window background. The files under Resources/images are exactly what these functions draw;
// `ht_artgen` writes them and a test redraws them and compares the pixels, so the committed files
// never drift from this code.
//
// Every picture is drawn by the framework's software renderer from fixed numbers only (no clock,
// no random source, no system font), so the same build draws the same pixels every time. The
// background is drawn from the editor's own layout (EditorLayout at the design size, twice
// enlarged), so its panels sit exactly under the components. Message thread or any single thread;
// each call allocates its image.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Artwork
{
juce::Image dropdown();    // 170 x 50: face of every combo box, drawn over its accent outline
juce::Image roundButton(); // 41 x 41: face of the round buttons and the fader thumb, over the accent ring
juce::Image knobFace();    // 164 x 164: knob face, over the track arc and under the value arc
juce::Image background();  // 2500 x 1620: the window at twice the design size

struct Picture
{
    const char* fileName; // under Resources/images
    juce::Image (*draw)();
};

// The four pictures in a fixed order, with the file each one is committed as.
const std::vector<Picture>& pictures();

// PNG bytes of an image (8-bit RGBA for the ARGB images above).
juce::MemoryBlock encodePng (const juce::Image&);

// Writes a preview sheet of every picture and icon, and a mock of the whole window drawn over the
// background at the scales 0.75, 1 and 1.5, into the folder; returns the files written.
juce::Array<juce::File> writePreviews (const juce::File& folder);
} // namespace Artwork
