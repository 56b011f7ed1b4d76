#include "Artwork.h"

#include "editor/EditorLayout.h"
#include "style/Palette.h"

#include <cmath>

namespace Artwork
{
namespace
{
using namespace Palette;
using juce::Colour;
using RectF = juce::Rectangle<float>;

juce::Image blankImage (int w, int h)
{
    // Software pixels: the same renderer in every build, whatever the platform offers.
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

void fillVertical (juce::Graphics& g, const juce::Path& p, RectF r, Colour top, Colour bottom)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom()));
    g.fillPath (p);
}

juce::Path rounded (RectF r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

juce::Path disc (juce::Point<float> c, float radius)
{
    juce::Path p;
    p.addEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    return p;
}

// A ring between two radii, as one even-odd path.
juce::Path ring (juce::Point<float> c, float inner, float outer)
{
    auto p = disc (c, outer);
    p.addEllipse (c.x - inner, c.y - inner, 2 * inner, 2 * inner);
    p.setUsingNonZeroWinding (false);
    return p;
}

// A soft shadow that falls inside a shape from its upper edge: the shape's complement, blurred,
// drawn clipped to the shape.
void innerShadow (juce::Graphics& g, const juce::Path& shape, Colour colour, int radius, juce::Point<int> offset)
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (shape);
    juce::Path outside;
    outside.addRectangle (shape.getBounds().expanded ((float) radius * 3 + 4));
    outside.addPath (shape);
    outside.setUsingNonZeroWinding (false);
    juce::DropShadow (colour, radius, offset).drawForPath (g, outside);
}

//==============================================================================
// Combo face: a recessed field with a small chevron at its right end. The look and feel draws
// the accent outline first, centred on the face's edge, so the field keeps 3 px of its border
// clear and the outline's inner half shows.
void drawDropdown (juce::Graphics& g, int w, int h)
{
    const RectF field = RectF (0, 0, (float) w, (float) h).reduced (3.0f);
    const float corner = 8.0f;
    const auto shape = rounded (field, corner);

    fillVertical (g, shape, field, fieldTop, fieldBottom);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.55f), 4, { 0, 2 });

    // Lower lip catching the light, upper rim in shade.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (field.reduced (0.75f).translated (0, 0.75f), corner, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (field.reduced (0.75f), corner, 1.5f);

    // Chevron.
    const float cx = (float) w - 19.0f, cy = (float) h * 0.5f + 1.0f, half = 6.0f, drop = 3.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - half, cy - drop);
    chevron.lineTo (cx, cy + drop);
    chevron.lineTo (cx + half, cy - drop);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (chevron, stroke, juce::AffineTransform::translation (0, 1.5f));
    g.setColour (chevronColour);
    g.strokePath (chevron, stroke);
}

//==============================================================================
// Round button, in units of its radius r: the look and feel paints a translucent accent ring
// under it (about 0.4 r to 0.95 r) and the state dot over it (0 to 0.48 r). So the face is a
// bevelled rim, a tinted glass channel the ring glows through, and a dark seat around the dot.
void drawRoundButton (juce::Graphics& g, int size)
{
    const float r = (float) size * 0.5f;
    const juce::Point<float> c (r, r);

    // Rim.
    const auto rim = ring (c, r * 0.86f, r - 0.5f);
    fillVertical (g, rim, { 0, 0, (float) size, (float) size }, rimTop, rimBottom);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (disc (c, r - 0.75f), juce::PathStrokeType (1.0f));

    // Glass channel: a light tint so the accent ring reads as lit from inside, and a highlight
    // across its upper half.
    const auto channel = ring (c, r * 0.5f, r * 0.86f);
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillPath (channel);
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (channel);
        g.setGradientFill (
            juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.22f), c.y - r, juce::Colours::white.withAlpha (0.0f), c.y + r * 0.1f));
        g.fillPath (channel);
    }
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (disc (c, r * 0.86f), juce::PathStrokeType (1.0f));

    // Seat of the dot.
    const auto seat = ring (c, r * 0.40f, r * 0.56f);
    fillVertical (g, seat, { c.x - r, c.y - r * 0.56f, 2 * r, r * 1.12f }, seatTop, seatBottom);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.strokePath (disc (c.translated (0, 0.6f), r * 0.56f), juce::PathStrokeType (0.8f));
    g.setColour (dotUnder);
    g.fillPath (disc (c, r * 0.42f));
}

//==============================================================================
// Knob face, in units of its radius R (82 px): the look and feel strokes the track arc from
// 0.8 R to R before the face and the value arc from 0.56 R to 0.68 R after it. The face leaves the
// track ring clear, sinks a dark groove under the value arc, and raises a cap in the middle.
void drawKnobFace (juce::Graphics& g, int size)
{
    const float R = (float) size * 0.5f;
    const juce::Point<float> c (R, R);
    const RectF all (0, 0, (float) size, (float) size);

    // Contact shadow below the bezel, mostly into the open bottom of the travel.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 5, { 0, 3 }).drawForPath (g, disc (c, R * 0.77f));

    // Bezel.
    const auto bezel = ring (c, R * 0.69f, R * 0.78f);
    fillVertical (g, bezel, all.reduced (R * 0.22f), bezelTop, bezelBottom);
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (disc (c, R * 0.78f - 0.6f), juce::PathStrokeType (1.2f));
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    {
        juce::Path lit;
        lit.addCentredArc (c.x, c.y, R * 0.78f - 1.6f, R * 0.78f - 1.6f, 0, -1.1f, 1.1f, true);
        g.strokePath (lit, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Groove under the value arc.
    const auto groove = ring (c, R * 0.52f, R * 0.69f);
    fillVertical (g, groove, all.reduced (R * 0.31f), grooveTop, grooveBottom);
    innerShadow (g, groove, juce::Colours::black.withAlpha (0.7f), 3, { 0, 2 });

    // Cap: its shadow on the groove, the side, then the top face.
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 6, { 0, 4 }).drawForPath (g, disc (c, R * 0.50f));
    const auto side = disc (c, R * 0.51f);
    fillVertical (g, side, all.reduced (R * 0.49f), capSideTop, capSideBottom);
    const float top = R * 0.455f;
    const auto face = disc (c.translated (0, -0.8f), top);
    g.setGradientFill (juce::ColourGradient (capTop, c.x - top * 0.35f, c.y - top, capBottom, c.x + top * 0.35f, c.y + top, false));
    g.fillPath (face);

    // Fine turned rings on the face, faint enough not to shimmer when scaled down.
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (face);
        for (float rr = 3.0f; rr < top; rr += 2.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (((int) rr / 2) % 2 == 0 ? 0.018f : 0.0f));
            g.strokePath (disc (c.translated (0, -0.8f), rr), juce::PathStrokeType (1.0f));
        }
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.13f), c.x - top * 0.3f, c.y - top * 0.75f,
                                                 juce::Colours::white.withAlpha (0.0f), c.x, c.y + top * 0.2f, true));
        g.fillPath (face);
    }
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    {
        juce::Path lip;
        lip.addCentredArc (c.x, c.y - 0.8f, top - 0.8f, top - 0.8f, 0, -1.25f, 1.25f, true);
        g.strokePath (lip, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (disc (c.translated (0, -0.8f), top), juce::PathStrokeType (1.0f));
}

//==============================================================================
// Background.

// A panel's shadow, body, outline and top highlight.
void drawPanelBody (juce::Graphics& g, RectF r, float corner)
{
    const auto shape = rounded (r, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 8, { 0, 3 }).drawForPath (g, shape);
    fillVertical (g, shape, r, panelTop, panelBottom);
}

void drawPanelEdges (juce::Graphics& g, RectF r, float corner)
{
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (r.withHeight (corner * 2).toNearestInt());
        g.drawRoundedRectangle (r.reduced (0.75f).translated (0, 0.25f), corner - 0.5f, 0.5f);
    }
    g.setColour (panelOutline);
    g.drawRoundedRectangle (r.reduced (0.25f), corner, 0.5f);
}

// A section panel with its title band, across the top (the four tall sections) or down the left
// (the two low ones), closed by an accent rule whose glow falls onto the panel.
void drawSection (juce::Graphics& g, RectF r, float bandSize, Colour accent, bool bandOnTop)
{
    const float corner = 6.0f;
    const float wash = bandOnTop ? 0.09f : 0.07f, glow = bandOnTop ? 0.16f : 0.08f, glowLength = bandOnTop ? 22.0f : 16.0f;
    drawPanelBody (g, r, corner);
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (rounded (r, corner));
        const RectF band = bandOnTop ? r.withHeight (bandSize) : r.withWidth (bandSize);
        const float start = bandOnTop ? band.getY() : band.getX(), edge = bandOnTop ? band.getBottom() : band.getRight();
        auto along = [bandOnTop] (Colour from, float a, Colour to, float b) {
            return bandOnTop ? juce::ColourGradient::vertical (from, a, to, b) : juce::ColourGradient::horizontal (from, a, to, b);
        };

        g.setGradientFill (juce::ColourGradient::vertical (titleTop, band.getY(), titleBottom, band.getBottom()));
        g.fillRect (band);
        g.setGradientFill (along (accent.withAlpha (0.0f), start, accent.withAlpha (wash), edge));
        g.fillRect (band);
        g.setGradientFill (along (accent.withAlpha (glow), edge, accent.withAlpha (0.0f), edge + glowLength));
        g.fillRect (bandOnTop ? r.withTop (edge).withHeight (glowLength) : r.withLeft (edge).withWidth (glowLength));

        // The rule, brightest at its middle, with a shadow line on its far side.
        auto rule = bandOnTop ? juce::ColourGradient (accent.withAlpha (0.25f), r.getX(), 0, accent.withAlpha (0.25f), r.getRight(), 0, false)
                              : juce::ColourGradient (accent.withAlpha (0.25f), 0, r.getY(), accent.withAlpha (0.25f), 0, r.getBottom(), false);
        rule.addColour (0.5, accent.withAlpha (0.95f));
        g.setGradientFill (rule);
        g.fillRect (bandOnTop ? RectF (r.getX(), edge - 1.0f, r.getWidth(), 1.0f) : RectF (edge - 1.0f, r.getY(), 1.0f, r.getHeight()));
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRect (bandOnTop ? RectF (r.getX(), edge, r.getWidth(), 0.5f) : RectF (edge, r.getY(), 0.5f, r.getHeight()));
    }
    drawPanelEdges (g, r, corner);
}

// A recessed frame around a component that paints itself opaque (the graph, the level columns).
void drawWell (juce::Graphics& g, RectF inner, float margin, float corner)
{
    const RectF r = inner.expanded (margin);
    const auto shape = rounded (r, corner);
    g.setColour (wellColour);
    g.fillPath (shape);
    innerShadow (g, shape, juce::Colours::black.withAlpha (0.8f), 3, { 0, 1 });
    // Lower lip catching the light.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (r.withTrimmedTop (r.getHeight() * 0.5f).expanded (2).toNearestInt());
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.expanded (0.5f), corner + 0.5f, 0.6f);
}

void drawTopStrip (juce::Graphics& g, const EditorLayout::Content& c)
{
    const RectF strip = c.topBar.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (stripTop, strip.getY(), stripBottom, strip.getBottom()));
    g.fillRect (strip);
    // A faint sheen along the top and a bevel at the bottom edge.
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.035f), 0, juce::Colours::white.withAlpha (0.0f), strip.getHeight() * 0.5f));
    g.fillRect (strip.withHeight (strip.getHeight() * 0.5f));
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillRect (strip.getX(), strip.getBottom() - 1.0f, strip.getWidth(), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (strip.getX(), strip.getBottom(), strip.getWidth(), 0.5f);

    // A well for the power switch, whose disc is centred in its area reduced by 5.
    const auto p = c.powerButton.toFloat();
    const float side = juce::jmax (0.0f, juce::jmin (p.getWidth(), p.getHeight()) - 10.0f);
    const juce::Point<float> centre (p.getX() + 5 + juce::jmax (0.0f, p.getWidth() - 10) * 0.5f,
                                     p.getY() + 5 + juce::jmax (0.0f, p.getHeight() - 10) * 0.5f);
    const auto well = disc (centre, side * 0.5f + 3.5f);
    g.setColour (wellColour);
    g.fillPath (well);
    innerShadow (g, well, juce::Colours::black.withAlpha (0.9f), 3, { 0, 1 });
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    {
        juce::Path lip;
        const float rr = side * 0.5f + 3.8f;
        lip.addCentredArc (centre.x, centre.y, rr, rr, 0, juce::MathConstants<float>::pi * 0.6f, juce::MathConstants<float>::pi * 1.4f, true);
        g.strokePath (lip, juce::PathStrokeType (0.6f));
    }

    // A slot the preset box sits in.
    const auto combo = c.presetCombo.toFloat();
    drawWell (g, combo, 2.5f, combo.getHeight() * 0.5f + 2.5f);

    // Hairline dividers halfway between the power switch and the logo, and before the maker's logo.
    auto divider = [&g, &strip] (float x) {
        juce::ColourGradient line (juce::Colours::black.withAlpha (0.0f), x, strip.getY() + 18, juce::Colours::black.withAlpha (0.0f), x,
                                   strip.getBottom() - 18, false);
        line.addColour (0.5, juce::Colours::black.withAlpha (0.7f));
        g.setGradientFill (line);
        g.fillRect (x - 0.5f, strip.getY() + 18, 0.5f, strip.getHeight() - 36);
        line = juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), x, strip.getY() + 18, juce::Colours::white.withAlpha (0.0f), x,
                                     strip.getBottom() - 18, false);
        line.addColour (0.5, juce::Colours::white.withAlpha (0.07f));
        g.setGradientFill (line);
        g.fillRect (x, strip.getY() + 18, 0.5f, strip.getHeight() - 36);
    };
    divider ((centre.x + side * 0.5f + 3.5f + (float) c.pluginLogo.getX()) * 0.5f);
    divider ((float) (c.presetCombo.getRight() + c.companyLogo.getX()) * 0.5f);
}

// The title band of a tall section and the title column of a low one, from the sections' own
// layout rules (a tenth and a bit of the height; a third or a quarter of the width).
float tallTitleHeight (const juce::Rectangle<int>& r) { return (float) juce::jmin (r.getHeight(), (int) ((float) r.getHeight() * 0.1125f)); }
float distortionTitleWidth (const juce::Rectangle<int>& r) { return (float) juce::jmin (r.getWidth(), (int) (r.getWidth() / 3.0) - 20); }
float masterTitleWidth (const juce::Rectangle<int>& r) { return (float) juce::jmin (r.getWidth(), (int) ((float) r.getWidth() * 0.25f)); }

// A socket across the seam between the Delay and Reverb panels for the serial/parallel button,
// whose disc is centred in its bounds reduced by 2.
void drawLinkSocket (juce::Graphics& g, const EditorLayout::Content& c)
{
    const auto b = c.parallelLinkButton.toFloat();
    const float side = juce::jmax (0.0f, juce::jmin (b.getWidth(), b.getHeight()) - 4.0f);
    const juce::Point<float> centre = b.getCentre();
    const float left = (float) c.delaySection.getRight(), right = (float) c.reverbSection.getX();
    const RectF plate (juce::jmin (centre.x - side * 0.5f - 6, left - 14), centre.y - side * 0.5f - 4, 0, side + 8);
    const RectF socket = plate.withRight (juce::jmax (centre.x + side * 0.5f + 6, right + 14));

    const auto shape = rounded (socket, socket.getHeight() * 0.5f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 5, { 0, 2 }).drawForPath (g, shape);
    fillVertical (g, shape, socket, titleTop, panelBottom);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (socket.reduced (0.25f), socket.getHeight() * 0.5f, 0.5f);
    const auto well = disc (centre, side * 0.5f + 2.0f);
    g.setColour (wellColour);
    g.fillPath (well);
    innerShadow (g, well, juce::Colours::black.withAlpha (0.9f), 2, { 0, 1 });
}

void drawBackground (juce::Graphics& g)
{
    const auto c = EditorLayout::content (EditorLayout::designWidth, EditorLayout::designHeight);
    const RectF all (0, 0, (float) EditorLayout::designWidth, (float) EditorLayout::designHeight);

    g.setGradientFill (juce::ColourGradient::vertical (baseTop, all.getY(), baseBottom, all.getBottom()));
    g.fillRect (all);
    {
        // Light pooling in the middle of the window, falling off to the corners.
        juce::ColourGradient vignette (juce::Colours::white.withAlpha (0.035f), all.getCentreX(), all.getCentreY() + 40,
                                       juce::Colours::black.withAlpha (0.28f), 0, 0, true);
        g.setGradientFill (vignette);
        g.fillRect (all);
    }

    drawTopStrip (g, c);

    drawWell (g, c.graphSection.toFloat(), 3.0f, 5.0f);
    drawWell (g, c.inputColumn.toFloat(), 3.0f, 5.0f);
    drawWell (g, c.outputColumn.toFloat(), 3.0f, 5.0f);

    drawSection (g, c.delaySection.toFloat(), tallTitleHeight (c.delaySection), delayAccent, true);
    drawSection (g, c.reverbSection.toFloat(), tallTitleHeight (c.reverbSection), reverbAccent, true);
    drawSection (g, c.filterSection.toFloat(), tallTitleHeight (c.filterSection), filterAccent, true);
    drawSection (g, c.duckerSection.toFloat(), tallTitleHeight (c.duckerSection), duckerAccent, true);
    drawSection (g, c.distortionSection.toFloat(), distortionTitleWidth (c.distortionSection), distortionAccent, false);
    drawSection (g, c.masterSection.toFloat(), masterTitleWidth (c.masterSection), masterAccent, false);

    drawLinkSocket (g, c);
}
} // namespace

juce::Image dropdown()
{
    auto image = blankImage (170, 50);
    juce::Graphics g (image);
    drawDropdown (g, 170, 50);
    return image;
}

juce::Image roundButton()
{
    auto image = blankImage (41, 41);
    juce::Graphics g (image);
    drawRoundButton (g, 41);
    return image;
}

juce::Image knobFace()
{
    auto image = blankImage (164, 164);
    juce::Graphics g (image);
    drawKnobFace (g, 164);
    return image;
}

juce::Image background()
{
    auto image = blankImage (2 * EditorLayout::designWidth, 2 * EditorLayout::designHeight);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    drawBackground (g);
    return image;
}

const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> all {
        { "dropdown.png", dropdown },
        { "round_button.png", roundButton },
        { "slider.png", knobFace },
        { "background.png", background },
    };
    return all;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return block;
}
} // namespace Artwork
