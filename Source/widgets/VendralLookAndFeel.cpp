/*
 * Paints the plug-in's buttons, sliders, combo boxes, popup menus and preset lists. Where a
 * callback has to know what kind of control it was given, it finds out by dynamic_cast, gathers
 * the caption and the embedded picture, and hands them to a second method that does the drawing.
 * Toggle buttons and rotary sliders from outside the widget kit fall back on LookAndFeel_V4.
 * Geometry is worked out afresh from the current size at each paint, so nothing has to be
 * invalidated after a resize. Colours come from the control's own colour IDs or from Palette, and
 * pictures may be invalid, in which case the shapes around them are still drawn.
 */
#include "VendralLookAndFeel.h"

#include "../style/Palette.h"
#include "BinaryData.h"
#include "Stylesheet.h"
#include "VendralButtons.h"
#include "VendralWidgets.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Alpha 0x4c is 76 of 255, about 30 %. The same byte dims the rings, outlines and disabled texts
// further down.
const juce::Colour shadowBlack = juce::Colours::black.withAlpha ((juce::uint8) 0x4c);

// Colour::withAlpha has a byte overload (0 to 255) and a float overload (0 to 1); the cast selects
// the byte scale. The alpha is replaced, not multiplied, so a colour that was already translucent
// ends at exactly the given value.
juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

bool isHorizontal (juce::Slider::SliderStyle style)
{
    // Any style not listed here counts as vertical, LinearBarVertical and the vertical two- and
    // three-value styles included.
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar || style == juce::Slider::TwoValueHorizontal
           || style == juce::Slider::ThreeValueHorizontal;
}

// Every image is drawn at full opacity, fitted into its target keeping its proportions, centred.
void drawImageInto (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target)
{
    if (! image.isValid() || target.isEmpty())
        return;
    // Images are composited with the context's current opacity, so a translucent colour set just
    // before, such as the ring's in drawRoundFace, would fade the picture too. This also changes
    // the current colour's alpha, which is why callers set their next colour after this call.
    g.setOpacity (1.0f);
    g.drawImage (image, target, juce::RectanglePlacement::centred);
}

// The fader thumb's side: half the slider's thickness, at most 20.
int thumbRadius (const juce::Slider& slider)
{
    // A fader 30 wide gives 15, one 25 wide gives 12 (the cast truncates), and from 40 upwards the
    // cap holds it at 20. drawFader uses the number as the thumb's diameter, and
    // getSliderThumbRadius reports the same number to the framework.
    const auto side = isHorizontal (slider.getSliderStyle()) ? slider.getHeight() : slider.getWidth();
    return std::min (20, (int) (0.5f * (float) side));
}

// Called on every paint: the framework's cache hands back the image it already holds and decodes
// the bytes only when it has none. Bytes that do not decode give an invalid image, which
// drawImageInto skips.
juce::Image cachedImage (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

juce::Image roundFace() { return cachedImage (BinaryData::round_button_png, BinaryData::round_button_pngSize); }

// The round face with its ring and centre dot, shared by the round buttons and the fader thumb.
void drawRoundFace (juce::Graphics& g, juce::Rectangle<float> square, float ringInset, juce::Colour ring, juce::Colour dot, float dotInset,
                    const juce::Image& face)
{
    // Back to front: ring, picture, dot. The 5 pixel stroke is centred on its outline, so an inset
    // of 3 covers 0.5 to 5.5 pixels inside the square, and the ring shows only where the picture
    // is transparent.
    g.setColour (ring);
    g.drawEllipse (square.reduced (ringInset), 5.0f);
    drawImageInto (g, face, square);
    g.setColour (dot);
    // With a side of 20 and an inset of 5.2 the dot is 9.6 across. The lower bound keeps the
    // diameter from turning negative when the inset exceeds half the side.
    const auto diameter = std::max (square.getWidth() - 2.0f * dotInset, 0.0f);
    g.fillEllipse (square.getX() + dotInset, square.getY() + dotInset, diameter, diameter);
}
} // namespace

VendralLookAndFeel::VendralLookAndFeel() = default;
VendralLookAndFeel::~VendralLookAndFeel() = default;

//==============================================================================
juce::Rectangle<float> VendralLookAndFeel::glyphSquare (int width, int height, float margin)
{
    // A 40 by 24 button with margin 5 leaves 30 by 14, so the square has side 14 and is centred on
    // (20, 12). A button smaller than its margins gets an empty square, not a negative one.
    const auto w = std::max ((float) width - 2.0f * margin, 0.0f);
    const auto h = std::max ((float) height - 2.0f * margin, 0.0f);
    const auto side = std::max (std::min (w, h), 0.0f);
    return juce::Rectangle<float> (side, side).withCentre ({ w / 2.0f + margin, h / 2.0f + margin });
}

juce::Rectangle<float> VendralLookAndFeel::comboBoxFaceBox (int width, int height, int imageW, int imageH)
{
    // Five pixels stay free on each side; raising the size to at least 10 first keeps the result
    // from going below zero.
    const auto w = (float) (std::max (width, 10) - 10);
    const auto h = (float) (std::max (height, 10) - 10);
    // An image that did not decode has no proportions: the box is the whole inner area.
    const auto boxH = imageW > 0 && imageH > 0 ? w * (float) imageH / (float) imageW : h;
    // The width decides and the height follows the picture's proportions: a 120 by 40 box with a
    // 220 by 44 picture gives w 110, h 30 and boxH 22, so the top lies at 5 + 4 = 9. A boxH above
    // h moves the top above 5, and the box then passes the margin equally at top and bottom.
    return { 5.0f, 5.0f + (h - boxH) / 2.0f, w, boxH };
}

juce::Path VendralLookAndFeel::circlePath (juce::Point<float> c, float r)
{
    // Four cubic curves stand in for the circle, clockwise from the top, with control points 0.55
    // of the radius along the tangents. At the diagonals the curve lies at about 0.9988 of the
    // radius, an error too small to see at button size.
    const auto k = 0.55f * r;
    juce::Path p;
    p.startNewSubPath (c.x, c.y - r);
    p.cubicTo (c.x + k, c.y - r, c.x + r, c.y - k, c.x + r, c.y);
    p.cubicTo (c.x + r, c.y + k, c.x + k, c.y + r, c.x, c.y + r);
    p.cubicTo (c.x - k, c.y + r, c.x - r, c.y + k, c.x - r, c.y);
    p.cubicTo (c.x - r, c.y - k, c.x - k, c.y - r, c.x, c.y - r);
    p.closeSubPath();
    return p;
}

juce::Path VendralLookAndFeel::linkGlyph()
{
    // Two horizontal bars inside a circle of radius 14 around (15, 15), in the glyph's own units.
    // The coordinates mean nothing on screen until drawLinkButton scales the path to the button.
    juce::Path p;
    p.startNewSubPath (5.5f, 18.0f);
    p.lineTo (24.5f, 18.0f);
    p.startNewSubPath (5.5f, 13.0f);
    p.lineTo (24.5f, 13.0f);
    p.startNewSubPath (29.0f, 15.0f);
    p.cubicTo (29.0f, 22.732f, 22.732f, 29.0f, 15.0f, 29.0f);
    p.cubicTo (7.26801f, 29.0f, 1.0f, 22.732f, 1.0f, 15.0f);
    p.cubicTo (1.0f, 7.26801f, 7.26801f, 1.0f, 15.0f, 1.0f);
    p.cubicTo (22.732f, 1.0f, 29.0f, 7.26801f, 29.0f, 15.0f);
    p.closeSubPath();
    p.setUsingNonZeroWinding (true);
    return p;
}

// Gives the caption a fader or knob shows while the mouse is on it. The callers pass the control's
// name as the fallback, so an unknown parameter leaves the name standing where the value would be.
juce::String VendralLookAndFeel::valueText (const ParameterManager* manager, const juce::String& parameterID, double value,
                                            const juce::String& fallback)
{
    // A paint may run on the OpenGL thread, where a throw would end the host.
    jassert (manager != nullptr && manager->paramMap.count (parameterID) == 1);
    // The assertion does nothing in a release build, so both of its conditions are tested again
    // here, and the lookup uses find, which reports a missing ID without throwing.
    if (manager == nullptr)
        return fallback;
    const auto found = manager->paramMap.find (parameterID);
    if (found == manager->paramMap.end())
        return fallback;
    const auto& record = found->second;
    // A record without a converter shows the plain number with two decimals. The label is appended
    // with no space added: 0.5 with the label "%" reads "0.50%".
    if (! record.valueToText)
        return juce::String ((float) value, 2) + record.label;
    return record.valueToText ((float) value, 2) + record.label;
}

//==============================================================================
void VendralLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The order of the tests is free because each kit class derives directly from
    // juce::ToggleButton, so no button matches two branches. A class derived from another kit
    // class would have to be tested before its base.
    if (dynamic_cast<VendralToggleButton*> (&button) != nullptr)
        drawPowerButton (g, button);
    else if (auto* iconButton = dynamic_cast<VendralIconButton*> (&button))
        drawIconButton (g, button, iconButton->icon.get());
    else if (dynamic_cast<VendralResetButton*> (&button) != nullptr || dynamic_cast<VendralFilterButton*> (&button) != nullptr)
        drawRoundButton (g, button, roundFace());
    else if (dynamic_cast<VendralLinkButton*> (&button) != nullptr)
        drawLinkButton (g, button, highlighted, down);
    else
        juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
}

void VendralLookAndFeel::drawPowerButton (juce::Graphics& g, juce::ToggleButton& button)
{
    // A disabled button is drawn as off even while its toggle state is on. The other kit buttons
    // follow the same rule.
    const bool lit = button.getToggleState() && button.isEnabled();
    // Unlike the other kit buttons, which use isMouseOverOrDragging, this one loses its hover
    // colour when a held press is dragged off it.
    const bool hovered = button.isMouseOver();
    const auto square = glyphSquare (button.getWidth(), button.getHeight(), 5.0f);
    const auto s = square.getWidth();
    const auto c = square.getCentre();
    const auto r = s / 2.0f;
    // While held down, the disc and the symbol move 2 pixels down; the shadows and the inner
    // circle stay where they are.
    const auto pressed = button.isDown() ? juce::AffineTransform::translation (0.0f, 2.0f) : juce::AffineTransform();
    const auto body = button.findColour (juce::ToggleButton::textColourId);

    auto disc = circlePath (c, r);
    // Copied before `pressed` is applied, so the shadow does not move with the disc. Shrunk to 0.9
    // and dropped by 2, the shadow of a disc of radius 20 has radius 18 and meets the disc's lower
    // edge, so mostly its blur shows there.
    auto shadowDisc = disc;
    shadowDisc.applyTransform (juce::AffineTransform::scale (0.9f, 0.9f, c.x, c.y));
    juce::DropShadow (shadowBlack, 3, { 0, 2 }).drawForPath (g, shadowDisc);
    g.setColour (body);
    disc.applyTransform (pressed);
    g.fillPath (disc);

    // With s = 40 the inner circle has diameter 24 and the arc radius 11, so the arc's 1 pixel
    // stroke runs just inside the circle's edge at 12.
    const auto innerDiameter = std::max (s - 0.4f * s, 0.0f);
    const juce::Rectangle<float> inner (square.getX() + 0.2f * s, square.getY() + 0.2f * s, innerDiameter, innerDiameter);
    const auto arcRadius = 0.3f * s - 1.0f;
    juce::Path arc;
    // Angles run clockwise from the top. Going down from 1.75 pi to 0.25 pi the arc passes left,
    // bottom and right, and leaves a quarter turn open at the top for the bar.
    arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, 1.75f * pi, 0.25f * pi, true);
    juce::DropShadow (shadowBlack, 2, { 0, 2 }).drawForPath (g, arc);
    g.setColour (body);
    // Painted over the arc's shadow, so only the part that spills past the inner circle remains.
    // The symbol has to be stroked after this or it would be covered.
    g.fillEllipse (inner);

    juce::Path bar;
    // addLineSegment adds a closed outline 1 pixel wide, and the stroke below traces that outline.
    // At 1.1 times the arc radius (12.1 for 11) the bar reaches out through the gap in the arc.
    bar.addLineSegment ({ c, { c.x, c.y - 1.1f * arcRadius } }, 1.0f);

    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    // Hovering brightens a lit symbol by a factor, but black times any factor stays black, so the
    // unlit symbol switches to dark grey instead.
    const auto symbol = lit ? tick.withMultipliedBrightness (hovered ? 1.4f : 1.0f) : (hovered ? juce::Colours::darkgrey : juce::Colours::black);
    g.setColour (symbol);
    bar.applyTransform (pressed);
    arc.applyTransform (pressed);
    g.strokePath (bar, juce::PathStrokeType (0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.strokePath (arc, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void VendralLookAndFeel::drawIconButton (juce::Graphics& g, juce::ToggleButton& button, const juce::Drawable* icon)
{
    if (icon == nullptr)
        return;
    const bool lit = button.getToggleState() && button.isEnabled();
    const bool hovered = button.isMouseOverOrDragging();
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto colour = lit ? (hovered ? tick.withMultipliedBrightness (1.2f) : tick)
                            : (hovered ? juce::Colours::darkgrey : withAlphaByte (juce::Colours::black, 0x4c));
    // replaceColour alters the drawable itself. Done on the button's own icon, it would use up the
    // black at the first paint and leave later states nothing to replace. Only parts that are
    // exactly black take the state's colour.
    auto copy = icon->createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    copy->drawWithin (g, glyphSquare (button.getWidth(), button.getHeight(), 2.0f), juce::RectanglePlacement::centred, 1.0f);
}

void VendralLookAndFeel::drawRoundButton (juce::Graphics& g, juce::ToggleButton& button, const juce::Image& face)
{
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto square = glyphSquare (button.getWidth(), button.getHeight(), 5.0f);
    const auto s = square.getWidth();
    const bool lit = button.getToggleState() && button.isEnabled();
    const bool hovered = button.isMouseOverOrDragging();
    const auto dot = lit ? (hovered ? tick.withMultipliedBrightness (1.3f) : tick) : (hovered ? Palette::roundDotHovered : juce::Colours::black);
    // For s = 30 the ring's inset comes to 3 and the dot's to 7.8, giving a dot 14.4 across. Below
    // s = 6 the ring shrinks to a point and its inset becomes half the side.
    const auto ringDiameter = std::max (s - 6.0f, 0.0f);
    drawRoundFace (g, square, (s - ringDiameter) / 2.0f, withAlphaByte (tick, 0x4c), dot, (float) (s * 0.26), face);
}

void VendralLookAndFeel::drawLinkButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto square = glyphSquare (button.getWidth(), button.getHeight(), 2.0f);
    auto glyph = linkGlyph();
    glyph.applyTransform (glyph.getTransformToScaleToFit (square, true, juce::Justification::centred));

    juce::Path disc;
    disc.addEllipse (square);
    juce::DropShadow (shadowBlack, 3, { 0, 0 }).drawForPath (g, disc);
    g.setColour (Palette::slate);
    g.fillPath (disc);

    const bool lit = button.getToggleState() && button.isEnabled();
    const bool hovered = button.isMouseOverOrDragging();
    juce::Colour c1, c2;
    if (lit)
    {
        const float k = hovered ? 1.3f : 1.0f;
        c1 = Palette::delayAccent.withMultipliedBrightness (k);
        c2 = Palette::linkGlyphEnd.withMultipliedBrightness (k);
    }
    else if (hovered)
    {
        c1 = juce::Colours::darkgrey;
        c2 = juce::Colours::darkgrey.withMultipliedBrightness (1.4f);
    }
    else
    {
        c1 = c2 = juce::Colours::black;
    }
    // Both gradient points lie on the square's top edge, so the colour changes only from left to
    // right, across the bars and the circle alike.
    g.setGradientFill (juce::ColourGradient (c1, square.getTopLeft(), c2, square.getTopRight(), false));
    g.strokePath (glyph, juce::PathStrokeType (1.0f));
}

//==============================================================================
void VendralLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (Palette::slate.withMultipliedBrightness (1.1f));
    g.fillRect (0, 0, width, height);
}

void VendralLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves a line one pixel high in the middle: in a row 11 high, 5 pixels are cut off and
        // the line takes the sixth.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));
        g.setColour (withAlphaByte (findColour (juce::PopupMenu::textColourId), 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    if (isTicked)
    {
        // A ticked item is marked by this tint over the row, with no tick sign. It comes before
        // the highlight, which is painted over it when the mouse is on the row.
        g.setColour (withAlphaByte (findColour (juce::PopupMenu::highlightedBackgroundColourId).withMultipliedBrightness (1.3f), 0x66));
        g.fillRect (r);
    }

    // An inactive item is never highlighted. The colour set last in either branch stays current
    // for the arrow, the text and the shortcut below.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (std::min (5, area.getWidth() / 20), 0);

    // A copy, because the height may change next and Stylesheet's font is shared by the whole
    // program. The limit only shrinks: a row with 13 pixels left allows a height of 10.
    auto font = Stylesheet::InterBold();
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * font.getAscent();
        // Taking the arrow's strip off the right of `r` also keeps the text out of it. The strip
        // is never wider than what is left of the row.
        const auto x = (float) r.removeFromRight (std::min ((int) arrowH, r.getWidth())).getX();
        const auto mid = (float) (r.getY() + r.getHeight() / 2);
        juce::Path path;
        path.startNewSubPath (x, mid - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, mid);
        path.lineTo (x, mid + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centred, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void VendralLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth, int& idealHeight)
{
    // Each item asks for the same size whatever its text, separators included. A text too long for
    // its row is fitted into one line by drawPopupMenuItem.
    idealWidth = 100;
    idealHeight = 50;
}

//==============================================================================
void VendralLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    drawComboBoxFace (g, width, height, box, cachedImage (BinaryData::dropdown_png, BinaryData::dropdown_pngSize));
}

void VendralLookAndFeel::drawComboBoxFace (juce::Graphics& g, int width, int height, juce::ComboBox& box, const juce::Image& image)
{
    // An invalid picture is passed on as 0 by 0, which makes the face the whole inner area. The
    // outline is then all that is drawn.
    const auto face = comboBoxFaceBox (width, height, image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);

    g.setColour (withAlphaByte (box.findColour (juce::ComboBox::outlineColourId), 0x4c));
    g.drawRoundedRectangle (face, 5.0f, 2.0f);
    drawImageInto (g, image, face);
}

juce::Font VendralLookAndFeel::getComboBoxFont (juce::ComboBox&) { return Stylesheet::InterBold().withHeight (14.0f); }

void VendralLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box, with no room set aside for an arrow, so the text is centred
    // on the box itself.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setJustificationType (juce::Justification::centred);
    // The text uses the outline's colour ID, not the combo box's text colour, so one setting
    // colours both the text and, at alpha 0x4c, the frame.
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::outlineColourId));
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
int VendralLookAndFeel::getSliderThumbRadius (juce::Slider& slider) { return thumbRadius (slider); }

void VendralLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the widget kit's faders are captioned.
    juce::String caption;
    // The caption is the fader's name, replaced by its current value while the mouse is on it. Any
    // other linear slider goes through the same drawing with an empty caption, which drawFader
    // leaves out.
    auto* fader = dynamic_cast<VendralVerticalSlider*> (&slider);
    if (fader != nullptr && fader->manager != nullptr)
        caption = slider.isMouseOverOrDragging() ? valueText (fader->manager, fader->parameterID, slider.getValue(), fader->label) : fader->label;
    drawFader (g, x, y, width, height, sliderPos, style, slider, caption, roundFace());
}

void VendralLookAndFeel::drawFader (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider, const juce::String& caption, const juce::Image& thumbFace)
{
    const bool horizontal = isHorizontal (style);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    juce::Path track;
    if (horizontal)
        track.startNewSubPath (fx, fy + fh / 2.0f), track.lineTo (fx + fw, fy + fh / 2.0f);
    else
        track.startNewSubPath (fx + fw / 2.0f, fy + fh), track.lineTo (fx + fw / 2.0f, fy);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    // The track is 5 % of the slider's thickness, at most 3 pixels: 40 across gives 2, and 60 or
    // more gives 3.
    g.strokePath (
        track, juce::PathStrokeType (std::min (3.0f, 0.05f * (horizontal ? fh : fw)), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const int thumb = thumbRadius (slider);
    const auto d = std::max ((float) thumb, 0.0f);
    // `sliderPos` is already a pixel position along the track, so only the coordinate across it
    // has to be centred.
    const juce::Point<float> centre = horizontal ? juce::Point<float> (sliderPos, fy + fh / 2.0f) : juce::Point<float> (fx + fw / 2.0f, sliderPos);
    const auto square = juce::Rectangle<float> (d, d).withCentre (centre);

    const bool enabled = slider.isEnabled();
    const bool hovered = slider.isMouseOverOrDragging();
    const auto t = slider.findColour (juce::Slider::thumbColourId);
    juce::Colour dot;
    if (enabled)
    {
        dot = hovered ? t.withMultipliedBrightness (1.3f) : t;
    }
    else
    {
        const auto u = withAlphaByte (t.withMultipliedBrightness (1.3f), 0x4c);
        dot = hovered ? u : u.withMultipliedBrightness (1.3f);
    }
    drawRoundFace (g, square, 3.0f, withAlphaByte (t, 0x4c), dot, (float) ((double) thumb * 0.26), thumbFace);

    if (caption.isEmpty())
        return;
    g.setColour (enabled ? juce::Colours::white : withAlphaByte (juce::Colours::white, 0x4c));
    g.setFont (Stylesheet::InterBold().withPointHeight (hovered ? 11.0f : 12.0f));
    // The caption's box is a square with the slider's width as its side, starting 10 below
    // `height`. For a height of 200 and a width of 40 the text is centred at 230.
    g.drawText (caption, juce::Rectangle<int> (x, height + 10, width, width), juce::Justification::centred, true);
}

void VendralLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                                           juce::Slider& slider)
{
    auto* knob = dynamic_cast<VendralRotarySlider*> (&slider);
    // A knob without a manager has no value text to look up, so it gets the framework's drawing,
    // as does any rotary slider that is not the kit's.
    if (knob == nullptr || knob->manager == nullptr)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
        return;
    }
    const auto caption = slider.isMouseOverOrDragging() ? valueText (knob->manager, knob->parameterID, slider.getValue(), knob->label) : knob->label;
    drawKnob (g, x, y, width, height, position, startAngle, endAngle, slider, knob->fromCentre, caption,
              cachedImage (BinaryData::slider_png, BinaryData::slider_pngSize));
}

void VendralLookAndFeel::drawKnob (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                                   juce::Slider& slider, bool fromCentre, const juce::String& caption, const juce::Image& face)
{
    const auto w = std::max ((float) width - 10.0f, 0.0f);
    const auto h = std::max ((float) height - 10.0f, 0.0f);
    const juce::Rectangle<float> area ((float) x + 5.0f, (float) y + 5.0f, w, h);
    const auto c = area.getCentre();
    // All rings derive from the shorter side. A 110 by 110 knob has R = 50 and L = 10, and its
    // track, stroked around radius 45, covers 40 to 50.
    const auto R = std::min (w, h) / 2.0f;
    const auto L = 0.2f * R;

    juce::Path track;
    track.addCentredArc (c.x, c.y, R - L / 2.0f, R - L / 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (withAlphaByte (slider.findColour (juce::Slider::backgroundColourId), 0x4c));
    g.strokePath (track, juce::PathStrokeType (L));

    drawImageInto (g, face, area);

    // For the same 110 by 110 knob R2 is 34, T is 6 and the arc radius is 31, so the value arc
    // covers 28 to 34. It lies inside the track and on top of the picture, which therefore has to
    // be drawn first.
    const auto R2 = std::min (std::max (w - 3.2f * L, 0.0f), std::max (h - 3.2f * L, 0.0f)) / 2.0f;
    const auto T = (float) ((double) L * 0.6);
    const auto arcRadius = (float) ((double) R2 - (double) T / 2.0);
    // 2 pi is twelve o'clock. With a range of 1.2 pi to 2.8 pi, position 0.5 lands there and 0.75
    // fills up to 2.4 pi. Zero would point the same way but make the arc sweep an extra full turn.
    // The start and end angles have to lie evenly around 2 pi for the middle value to show no arc.
    const auto from = fromCentre ? 2.0f * pi : startAngle;
    const auto to = startAngle + position * (endAngle - startAngle);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const bool enabled = slider.isEnabled();
    const bool hovered = slider.isMouseOverOrDragging();
    // The radius is 0 when the knob is 10 pixels or less in either direction, and there is then
    // nothing to stroke.
    if (from != to && arcRadius > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (enabled ? (hovered ? fill.withMultipliedBrightness (1.1f) : fill) : withAlphaByte (fill, 0x4c));
        g.strokePath (value, juce::PathStrokeType (T));
    }

    g.setColour (enabled ? juce::Colours::white : withAlphaByte (juce::Colours::white, 0x4c));
    g.setFont (Stylesheet::InterLight().withPointHeight (12.0f));
    // The caption takes the lowest fifth of the inner area across the full width: with h = 100 and
    // y = 0 it runs from 85 to 105.
    g.drawText (caption, juce::Rectangle<float> ((float) x, (float) y + 5.0f + h - 0.2f * h, w + 10.0f, 0.2f * h), juce::Justification::centred,
                true);
}

//==============================================================================
void VendralLookAndFeel::drawPresetCombo (juce::Graphics& g, PresetCombo& combo, const juce::String& name, juce::Rectangle<int> area)
{
    // The name area is relative to the combo, so it is shifted by the position of `area` before
    // the two are used together.
    drawPresetBox (g, name, area, combo.getNameArea() + area.getPosition(), combo.isEnabled());
}

void VendralLookAndFeel::drawPresetBox (juce::Graphics& g, const juce::String& name, juce::Rectangle<int> area, juce::Rectangle<int> nameArea,
                                        bool enabled)
{
    g.setColour (Palette::presetGround);
    // A corner radius of half the height turns both ends into half circles.
    g.fillRoundedRectangle (area.toFloat(), (float) area.getHeight() / 2.0f);
    // A box that ignores clicks (power off) shows its name faded.
    g.setColour (enabled ? Palette::slate : withAlphaByte (Palette::slate, 0x4c));
    g.setFont (Stylesheet::InterLight().withPointHeight (15.0f));
    // Between the buttons laid over the box, never under them.
    g.drawFittedText (name, nameArea.getIntersection (area), juce::Justification::centred, 1, 1.0f);
}

void VendralLookAndFeel::drawPresetWindow (juce::Graphics& g, PresetWindow&, juce::Rectangle<int> whole, juce::Rectangle<int> categoryArea,
                                           juce::Rectangle<int>)
{
    const auto panel = whole.toFloat();
    g.setColour (Palette::presetGround);
    g.fillRoundedRectangle (panel, 5.0f);
    g.setColour (juce::Colours::black);
    // Pulled in by half the stroke's width, so the whole 0.5 pixel line falls inside the panel and
    // is not clipped at its edge.
    g.drawRoundedRectangle (panel.reduced (0.25f), 5.0f, 0.5f);
    const auto x = (float) categoryArea.getRight();
    // The divider stands on the right edge of the category list. Its ends are measured from 0,
    // which fits a panel whose top is at 0.
    g.drawLine (x, 0.5f, x, panel.getHeight() - 0.5f, 0.5f);
}

namespace
{
// Leaves the font and colour set in `g` for the text drawn next, so the preset and category lists
// mark their selected row alike.
void setRowStyle (juce::Graphics& g, bool selected)
{
    g.setFont ((selected ? Stylesheet::InterBold() : Stylesheet::InterLight()).withPointHeight (14.0f));
    g.setColour (selected ? Palette::slate : Palette::presetRowFaded);
}
} // namespace

void VendralLookAndFeel::drawPresetWindowItem (juce::Graphics& g, PresetWindow::PresetModel::PresetListComp&, juce::Rectangle<int> area,
                                               bool selected, const juce::String& name)
{
    setRowStyle (g, selected);
    g.drawFittedText (name, PresetWindow::PresetModel::PresetListComp::nameArea (area), juce::Justification::centredLeft, 1);
}

void VendralLookAndFeel::drawCategoryItem (juce::Graphics& g, juce::Rectangle<int> area, bool selected, const juce::String& name)
{
    setRowStyle (g, selected);
    // The closing 1.0 forbids squeezing the letters, so a long category name is cut short with
    // dots, while the preset rows above use the framework's default squeeze.
    g.drawFittedText (name, area.withTrimmedLeft (10), juce::Justification::centredLeft, 1, 1.0f);
}
