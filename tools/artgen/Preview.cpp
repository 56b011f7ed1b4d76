// Preview sheets for judging the artwork: every picture and icon enlarged on a checkerboard, and a
// mock of the window with the controls' faces drawn where the sections put them, the way the look
// and feel draws them (track arc, face, value arc; ring, face, dot; outline, face, text). The mock
// is for the eye only: the real controls live in the editor.

#include "Artwork.h"

#include "BinaryData.h"
#include "editor/EditorLayout.h"
#include "widgets/Palette.h"
#include "widgets/Stylesheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

namespace Artwork
{
namespace
{
using namespace Palette;
using juce::Colour;
using Rect = juce::Rectangle<int>;
using RectF = juce::Rectangle<float>;
constexpr float pi = juce::MathConstants<float>::pi;

struct Svg
{
    const char* name;
    const char* data;
    int size;
};

const Svg svgs[] = {
    { "delay_power", BinaryData::delay_power_svg, BinaryData::delay_power_svgSize },
    { "reverb_power", BinaryData::reverb_power_svg, BinaryData::reverb_power_svgSize },
    { "filter_power", BinaryData::filter_power_svg, BinaryData::filter_power_svgSize },
    { "ducker_power", BinaryData::ducker_power_svg, BinaryData::ducker_power_svgSize },
    { "distortion_power", BinaryData::distortion_power_svg, BinaryData::distortion_power_svgSize },
    { "link_power", BinaryData::link_power_svg, BinaryData::link_power_svgSize },
    { "drywet_lock", BinaryData::drywet_lock_svg, BinaryData::drywet_lock_svgSize },
    { "preset_save", BinaryData::preset_save_svg, BinaryData::preset_save_svgSize },
    { "plugin_logo", BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize },
    { "plugin_sub_logo", BinaryData::plugin_sub_logo_svg, BinaryData::plugin_sub_logo_svgSize },
    { "company_logo", BinaryData::company_logo_svg, BinaryData::company_logo_svgSize },
};

std::unique_ptr<juce::Drawable> svg (const char* data, int size) { return juce::Drawable::createFromImageData (data, (size_t) size); }

void drawRecoloured (juce::Graphics& g, const juce::Drawable* d, RectF area, Colour colour)
{
    if (d == nullptr)
        return;
    auto copy = d->createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void checkerboard (juce::Graphics& g, Rect r, int cell)
{
    for (int y = r.getY(); y < r.getBottom(); y += cell)
        for (int x = r.getX(); x < r.getRight(); x += cell)
        {
            g.setColour (((x / cell + y / cell) & 1) ? checkerDark : checkerLight);
            g.fillRect (Rect (x, y, cell, cell).getIntersection (r));
        }
}

// The images and icons of one sheet: the pictures at 3x, the icons at 8x in black and recoloured.
juce::Image sheet()
{
    juce::Image image (juce::Image::ARGB, 1600, 1900, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (sheetGround);

    int x = 20, y = 20;
    for (auto* draw : { dropdown, roundButton, knobFace })
    {
        const auto pic = draw();
        const Rect r (x, y, pic.getWidth() * 3, pic.getHeight() * 3);
        checkerboard (g, r, 12);
        g.drawImage (pic, r.toFloat(), juce::RectanglePlacement::stretchToFit);
        x += r.getWidth() + 30;
    }

    x = 20;
    y = 580;
    int rowHeight = 0;
    for (const auto& s : svgs)
    {
        auto d = svg (s.data, s.size);
        auto* composite = dynamic_cast<juce::DrawableComposite*> (d.get());
        const auto content = composite != nullptr ? composite->getContentArea() : RectF (0, 0, 32, 32);
        const float k = content.getWidth() > 60 ? 4.0f : 8.0f;
        const Rect r (x, y, (int) (content.getWidth() * k), (int) (content.getHeight() * k));
        if (x + r.getWidth() > 1580)
        {
            x = 20;
            y += rowHeight + 40;
            rowHeight = 0;
        }
        const Rect box (x, y, r.getWidth(), r.getHeight());
        checkerboard (g, box, 8);
        if (d != nullptr)
        {
            d->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
            const auto below = box.toFloat().translated (0, (float) box.getHeight() + 8);
            g.setColour (panelTop);
            g.fillRect (below);
            drawRecoloured (g, d.get(), below, delayAccent);
        }
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText (s.name, x, y - 18, 300, 16, juce::Justification::left);
        x += box.getWidth() + 30;
        rowHeight = juce::jmax (rowHeight, 2 * box.getHeight() + 8);
    }
    return image;
}

//==============================================================================
// The mock window.

// A knob of the mock: its bounds in its section, where its value stands, its caption.
struct Knob
{
    int x, y, w, h;
    float position;
    const char* label;
    bool fromCentre;
};

struct Mock
{
    juce::Graphics& g;
    juce::Image knob = knobFace(), button = roundButton(), combo = dropdown();

    void caption (const juce::String& text, Rect r, float pointHeight = 12.0f, bool bold = false)
    {
        g.setColour (juce::Colours::white);
        g.setFont ((bold ? Stylesheet::InterBold() : Stylesheet::InterLight()).withPointHeight (pointHeight));
        g.drawFittedText (text, r, juce::Justification::centred, 1);
    }

    void title (const juce::String& text, Rect r)
    {
        g.setColour (juce::Colours::white);
        g.setFont (Stylesheet::InterBold().withHeight (28.0f));
        g.drawFittedText (text, r, juce::Justification::centred, 1);
    }

    void rotary (Rect b, Colour accent, float pos, const juce::String& label, bool fromCentre = false)
    {
        const float x = (float) b.getX(), y = (float) b.getY();
        const float w = juce::jmax ((float) b.getWidth() - 10, 0.0f), h = juce::jmax ((float) b.getHeight() - 10, 0.0f);
        const juce::Point<float> c (x + 5 + w / 2, y + 5 + h / 2);
        const float R = juce::jmin (w, h) / 2, L = 0.2f * R;
        const float start = 1.25f * pi, end = 2.75f * pi;
        juce::Path track;
        track.addCentredArc (c.x, c.y, R - L / 2, R - L / 2, 0, start, end, true);
        g.setColour (accent.withAlpha ((juce::uint8) 0x4c));
        g.strokePath (track, juce::PathStrokeType (L));
        g.setOpacity (1.0f);
        g.drawImage (knob, { x + 5, y + 5, w, h }, juce::RectanglePlacement::centred);
        const float R2 = juce::jmin (juce::jmax (w - 3.2f * L, 0.0f), juce::jmax (h - 3.2f * L, 0.0f)) / 2, T = L * 0.6f;
        const float from = fromCentre ? 2 * pi : start, to = start + pos * (end - start);
        if (std::abs (to - from) > 0.001f)
        {
            juce::Path value;
            value.addCentredArc (c.x, c.y, R2 - T / 2, R2 - T / 2, 0, from, to, true);
            g.setColour (accent);
            g.strokePath (value, juce::PathStrokeType (T));
        }
        caption (label, Rect ((int) x, (int) (y + 5 + h - 0.2f * h), (int) w + 10, (int) (0.2f * h)));
    }

    // The title band of a tall section: title, active icon and, when it has one, the round button
    // of the reset slot with its caption.
    void header (Rect section, const juce::String& name, const juce::Drawable* activeIcon, Colour accent, const char* resetCaption, bool resetOn)
    {
        const int w = section.getWidth(), x = section.getX(), y = section.getY();
        title (name, { x, y, w, 43 });
        icon (activeIcon, { x + 5, y + 5, (int) ((float) w * 0.1667f) - 10, 33 }, accent);
        if (resetCaption == nullptr)
            return;
        const int rw = (int) ((float) w * 0.1667f), rh = 28, d = (rw - rh) / 2;
        caption (resetCaption, { x + w - rw, y + 3, rw, 15 });
        reset ({ x + w - rw + d, y + 15, rw - 2 * d, rh }, accent, resetOn);
    }

    void knobs (Rect section, Colour accent, std::initializer_list<Knob> all)
    {
        for (const auto& k : all)
            rotary ({ section.getX() + k.x, section.getY() + k.y, k.w, k.h }, accent, k.position, k.label, k.fromCentre);
    }

    void roundButtonFace (RectF square, Colour accent, bool on)
    {
        const float s = square.getWidth();
        const auto c = square.getCentre();
        g.setColour (accent.withAlpha ((juce::uint8) 0x4c));
        const float rr = juce::jmax (s - 6, 0.0f) / 2;
        g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 5.0f);
        g.setOpacity (1.0f);
        g.drawImage (button, square, juce::RectanglePlacement::centred);
        const float i = s * 0.26f;
        g.setColour (on ? accent : juce::Colours::black);
        g.fillEllipse (square.getX() + i, square.getY() + i, juce::jmax (s - 2 * i, 0.0f), juce::jmax (s - 2 * i, 0.0f));
    }

    void reset (Rect b, Colour accent, bool on)
    {
        const float w = juce::jmax (b.getWidth() - 10.0f, 0.0f), h = juce::jmax (b.getHeight() - 10.0f, 0.0f), s = juce::jmin (w, h);
        const juce::Point<float> c ((float) b.getX() + w / 2 + 5, (float) b.getY() + h / 2 + 5);
        roundButtonFace ({ c.x - s / 2, c.y - s / 2, s, s }, accent, on);
    }

    void comboBox (Rect b, Colour accent, const juce::String& text)
    {
        const float w = (float) juce::jmax (b.getWidth(), 10) - 10, h = (float) juce::jmax (b.getHeight(), 10) - 10;
        const float bh = w * (float) combo.getHeight() / (float) combo.getWidth();
        const RectF box ((float) b.getX() + 5, (float) b.getY() + 5 + (h - bh) / 2, w, bh);
        g.setColour (accent.withAlpha ((juce::uint8) 0x4c));
        g.drawRoundedRectangle (box, 5.0f, 2.0f);
        g.setOpacity (1.0f);
        g.drawImage (combo, box, juce::RectanglePlacement::centred);
        g.setColour (accent);
        g.setFont (Stylesheet::InterBold().withHeight (14.0f));
        g.drawFittedText (text, b, juce::Justification::centred, 1);
    }

    // A 100 x 40 selector with its caption below it (its bounds moved down by `drop`).
    void selector (Rect section, int x, int y, Colour accent, const juce::String& text, const juce::String& label, int drop)
    {
        const Rect b (section.getX() + x, section.getY() + y, 100, 40);
        comboBox (b, accent, text);
        caption (label, b.translated (0, drop));
    }

    void icon (const juce::Drawable* d, Rect b, Colour colour)
    {
        const float s = (float) juce::jmin (juce::jmax (b.getWidth() - 4, 0), juce::jmax (b.getHeight() - 4, 0));
        const auto c = b.toFloat().getCentre();
        drawRecoloured (g, d, { c.x - s / 2, c.y - s / 2, s, s }, colour);
    }

    void power (Rect b, Colour body, Colour tick, bool on)
    {
        const float w = juce::jmax (b.getWidth() - 10.0f, 0.0f), h = juce::jmax (b.getHeight() - 10.0f, 0.0f), s = juce::jmin (w, h);
        const juce::Point<float> c ((float) b.getX() + w / 2 + 5, (float) b.getY() + h / 2 + 5);
        const float r = s / 2;
        juce::Path circle;
        circle.addEllipse (c.x - r, c.y - r, s, s);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 3, { 0, 2 }).drawForPath (g, [&] {
            auto p = circle;
            p.applyTransform (juce::AffineTransform::scale (0.9f, 0.9f, c.x, c.y));
            return p;
        }());
        g.setColour (body);
        g.fillPath (circle);
        juce::Path arc;
        const float ar = 0.3f * s - 1;
        arc.addCentredArc (c.x, c.y, ar, ar, 0, 1.75f * pi, 0.25f * pi + 2 * pi, true);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 2, { 0, 2 }).drawForPath (g, arc);
        g.fillEllipse (c.x - 0.3f * s, c.y - 0.3f * s, 0.6f * s, 0.6f * s);
        juce::Path bar;
        bar.startNewSubPath (c);
        bar.lineTo (c.x, c.y - 1.1f * ar);
        g.setColour (on ? tick : juce::Colours::black);
        g.strokePath (bar, juce::PathStrokeType (0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.strokePath (arc, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void column (Rect r, bool input, float levelL, float levelR)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (r.getPosition());
        const int W = r.getWidth(), H = r.getHeight();
        g.setColour (slate);
        g.fillRect (0, 0, W, H);
        const int lh = juce::jmin (H, (int) (H * 0.05)), t = H - lh;
        // Meter (0, 0, W, t + 8).
        const float mw = (float) W, mh = (float) (t + 8), cc = juce::jmin (mh, 0.025f * mh);
        const float levels[] { levelL, levelR };
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = ch == 0 ? (mw / 2 - cc) / 2 : mw / 2 + (mw / 2 - cc) / 2;
            const RectF light (x, 0, cc, cc), barCell (x, cc, cc, mh - cc);
            g.setColour (meterOutline);
            g.fillRect (light.reduced (cc * 0.15f));
            g.fillRect (barCell.reduced (cc * 0.15f));
            g.setColour (meterCell);
            g.fillRect (light.reduced (0.25f * cc));
            const auto inner = barCell.reduced (0.25f * cc);
            g.fillRect (inner);
            g.setColour (masterAccent);
            g.fillRect (inner.withTop (inner.getY() + (1 - levels[ch]) * inner.getHeight()));
        }
        // Fader (0, 1, W, t + 22), thumb at 0 dB-ish.
        const float fx = 0, fy = 1 + 20, fw = (float) W, fh = (float) (t + 22) - 40;
        g.setColour (faderTrack);
        g.drawLine (fx + fw / 2, fy + fh, fx + fw / 2, fy, juce::jmin (3.0f, 0.05f * fw));
        const float d = (float) juce::jmin (20, (int) (0.5f * fw)), ty = fy + fh * 0.3f;
        roundButtonFace ({ fx + fw / 2 - d / 2 + 3, ty - d / 2 + 3, d - 6, d - 6 }, masterAccent, true);
        caption (input ? "IN" : "OUT", Rect (0, t + 22 - 8, W, 20), 12.0f, true);
    }

    void graph (Rect r)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (r.getPosition());
        const float W = (float) r.getWidth(), H = (float) r.getHeight();
        g.setColour (graphGround);
        g.fillRect (0.0f, 0.0f, W, H);
        juce::Path dry, wet, duck;
        auto env = [] (float x, float beat) { return std::exp (-std::fmod (x, beat) / (beat * 0.35f)); };
        const int n = (int) W;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i <= n; ++i)
            {
                const int k = pass == 0 ? i : n - i;
                const float x = (float) k, beat = W / 4;
                const float vd = 0.55f * env (x, beat) + 0.05f, vw = 0.35f * env (x + beat * 0.15f, beat) + 0.12f;
                const float sign = pass == 0 ? 1.0f : -1.0f;
                auto& a = dry;
                const float yd = H - (sign * vd + 1) * H / 2, yw = H - (sign * vw + 1) * H / 2;
                if (i == 0 && pass == 0)
                {
                    a.startNewSubPath (x, yd);
                    wet.startNewSubPath (x, yw);
                }
                else
                {
                    a.lineTo (x, yd);
                    wet.lineTo (x, yw);
                }
                if (pass == 0)
                {
                    const float gdb = -18.0f * env (x, beat);
                    const float yg = H - (gdb + 100) * H / 100;
                    if (i == 0)
                        duck.startNewSubPath (x, yg);
                    else
                        duck.lineTo (x, yg);
                }
            }
        dry.closeSubPath();
        wet.closeSubPath();
        duck.lineTo (W + 4, -4);
        duck.lineTo (-4, -4);
        duck.closeSubPath();
        g.setColour (masterAccent.withAlpha ((juce::uint8) 0x59));
        g.fillPath (dry);
        g.setColour (masterAccent);
        g.strokePath (dry, juce::PathStrokeType (1.0f));
        g.setColour (graphWet.withAlpha ((juce::uint8) 0x59));
        g.fillPath (wet);
        g.setColour (graphWet);
        g.strokePath (wet, juce::PathStrokeType (1.0f));
        g.setColour (graphDucker.withAlpha ((juce::uint8) 0x59));
        g.fillPath (duck);
        g.setColour (graphDucker);
        g.strokePath (duck, juce::PathStrokeType (2.0f));
    }
};

void drawMockContent (juce::Graphics& g)
{
    const auto c = EditorLayout::content (EditorLayout::designWidth, EditorLayout::designHeight);
    Mock m { g };
    auto icons = [] (int i) { return svg (svgs[i].data, svgs[i].size); };
    const auto delayIcon = icons (0), reverbIcon = icons (1), filterIcon = icons (2), duckerIcon = icons (3);
    const auto distortionIcon = icons (4), linkIcon = icons (5), lockIcon = icons (6), saveIcon = icons (7);
    const auto pluginLogo = icons (8), subLogo = icons (9), companyLogo = icons (10);

    m.column (c.inputColumn, true, 0.62f, 0.58f);
    m.column (c.outputColumn, false, 0.48f, 0.51f);
    m.graph (c.graphSection);

    auto at = [] (Rect section, int x, int y, int w, int h) { return Rect (section.getX() + x, section.getY() + y, w, h); };

    {
        const auto s = c.delaySection;
        const auto a = delayAccent;
        m.header (s, "Delay", delayIcon.get(), a, "Reset", true);
        m.power (at (s, 20, 48, 95, 28), switchBody, a, true);
        m.power (at (s, 189, 48, 28, 28), switchBody, a, false);
        m.selector (s, 17, 88, a, "1/8", "Time", 26);
        m.selector (s, 153, 88, a, "1/8.", "Time", 26);
        m.knobs (s, a,
                 { { 107, 141, 55, 75, 0.7f, "Damp", false },
                   { 30, 198, 75, 95, 0.45f, "Feedback", false },
                   { 165, 198, 76, 95, 0.3f, "Feedback", false } });
        g.setColour (plate);
        g.fillRoundedRectangle (at (s, 122, 232, 27, 27).toFloat(), 4.0f);
        m.icon (linkIcon.get(), at (s, 124, 234, 23, 23), a);
        m.knobs (s, a, { { 92, 278, 87, 106, 0.5f, "Gain", true } });
    }
    {
        const auto s = c.reverbSection;
        const auto a = reverbAccent;
        m.caption ("Type", at (s, 85, 165, 100, 40));
        m.header (s, "Reverb", reverbIcon.get(), a, "Reset", false);
        m.knobs (s, a,
                 { { 30, 53, 75, 95, 0.55f, "Time", false },
                   { 165, 53, 75, 95, 0.8f, "Damp", false },
                   { 30, 168, 75, 95, 0.35f, "Diffusion", false },
                   { 165, 168, 75, 95, 0.6f, "Size", false },
                   { 92, 278, 86, 106, 0.62f, "Gain", true } });
        m.comboBox (at (s, 85, 139, 100, 40), a, "PLATE");
    }
    {
        const auto s = c.filterSection;
        const auto a = filterAccent;
        m.header (s, "Filter", filterIcon.get(), a, nullptr, false);
        m.knobs (s, a,
                 { { 30, 53, 74, 95, 0.2f, "Frequency", false },
                   { 164, 53, 75, 95, 0.85f, "Frequency", false },
                   { 30, 168, 74, 95, 0.1f, "Resonance", false },
                   { 164, 168, 75, 95, 0.0f, "Resonance", false } });
        m.reset (at (s, 8, 306, 67, 29), a, true);
        m.reset (at (s, 59, 306, 67, 29), a, false);
        m.reset (at (s, 142, 306, 67, 29), a, false);
        m.reset (at (s, 193, 306, 67, 29), a, true);
        m.caption ("12dB", at (s, 7, 281, 67, 29));
        m.caption ("24dB", at (s, 60, 281, 67, 29));
        m.caption ("12dB", at (s, 141, 281, 67, 29));
        m.caption ("24dB", at (s, 194, 281, 67, 29));
        m.caption ("Low-Cut", at (s, 0, 331, 134, 58), 16.0f);
        m.caption ("High-Cut", at (s, 134, 331, 135, 58), 16.0f);
    }
    {
        const auto s = c.duckerSection;
        const auto a = duckerAccent;
        m.header (s, "Ducker", duckerIcon.get(), a, "Fixed", true);
        m.knobs (s, a,
                 { { 30, 53, 74, 95, 0.3f, "Low-Cut", false },
                   { 164, 53, 75, 95, 0.66f, "Threshold", false },
                   { 30, 168, 74, 95, 0.4f, "Release", false },
                   { 164, 168, 75, 95, 0.5f, "Ratio", false },
                   { 91, 278, 87, 106, 0.75f, "Mix", false } });
    }
    {
        const auto s = c.distortionSection;
        const auto a = distortionAccent;
        m.title ("Distortion", at (s, 0, 0, 211, 80));
        m.icon (distortionIcon.get(), at (s, 5, 25, 35, 30), a.withAlpha ((juce::uint8) 0xff));
        m.selector (s, 218, 20, a, "PRE-F", "Route", 27);
        m.selector (s, 334, 20, a, "SOFT", "Type", 27);
        m.knobs (s, a,
                 { { 454, 0, 60, 80, 0.4f, "Drive", false }, { 538, 0, 60, 80, 0.5f, "Gain", false }, { 622, 0, 61, 80, 1.0f, "Dry/Wet", false } });
    }
    {
        const auto s = c.masterSection;
        const auto a = masterAccent;
        m.title ("Master", at (s, 0, 0, 101, 80));
        m.knobs (s, a, { { 104, 0, 61, 80, 0.5f, "Width", false }, { 178, 0, 61, 80, 1.0f, "Dry/Wet", false } });
        g.setColour (plate);
        g.fillRoundedRectangle (at (s, 256, 27, 26, 26).toFloat(), 4.0f);
        m.icon (lockIcon.get(), at (s, 258, 29, 22, 22), juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        m.reset (at (s, 305, 12, 28, 56), a, false);
        m.reset (at (s, 357, 12, 28, 56), a, true);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText ("Solo", at (s, 293, 27, 52, 80), juce::Justification::centred, 1);
        g.drawFittedText ("Limiter", at (s, 345, 27, 52, 80), juce::Justification::centred, 1);
    }

    // The serial/parallel button: glyph on a dark disc.
    {
        const auto b = c.parallelLinkButton.toFloat();
        const float s = juce::jmin (b.getWidth() - 4, b.getHeight() - 4);
        const RectF sq (b.getCentreX() - s / 2, b.getCentreY() - s / 2, s, s);
        juce::Path discPath;
        discPath.addEllipse (sq);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 3, {}).drawForPath (g, discPath);
        g.setColour (slate);
        g.fillPath (discPath);
        juce::Path glyph;
        glyph.startNewSubPath (5.5f, 18);
        glyph.lineTo (24.5f, 18);
        glyph.startNewSubPath (5.5f, 13);
        glyph.lineTo (24.5f, 13);
        glyph.addEllipse (1, 1, 28, 28);
        glyph.applyTransform (glyph.getTransformToScaleToFit (sq, true));
        g.setGradientFill (juce::ColourGradient (delayAccent, sq.getX(), sq.getY(), linkGlyphEnd, sq.getRight(), sq.getY(), false));
        g.strokePath (glyph, juce::PathStrokeType (1.0f));
    }

    // Top strip.
    m.power (c.powerButton, switchBody, masterAccent, true);
    {
        const auto b = c.pluginLogo.toFloat();
        drawRecoloured (g, pluginLogo.get(), { b.getX(), b.getY(), b.getWidth() / 2, b.getHeight() }, juce::Colours::white);
        g.setColour (juce::Colours::white);
        g.setFont (Stylesheet::InterLightItalic().withPointHeight (36.0f));
        g.drawText ("Tovrin", RectF (b.getX() + b.getWidth() / 2 + 7, b.getY(), b.getWidth() / 2, b.getHeight()), juce::Justification::centredLeft,
                    true);
    }
    {
        const auto b = c.pluginSubLogo.toFloat();
        const float side = juce::jmax (juce::jmin (b.getWidth(), b.getHeight()), 0.0f);
        drawRecoloured (g, subLogo.get(), RectF (side, side).withCentre (b.getCentre()), juce::Colours::white);
    }
    {
        const auto b = c.companyLogo.toFloat();
        const float side = juce::jmax (juce::jmin (b.getWidth(), b.getHeight()), 0.0f);
        drawRecoloured (g, companyLogo.get(), RectF (side, side).withCentre (b.getCentre()), juce::Colours::white);
    }
    {
        const auto b = c.presetCombo.toFloat();
        g.setColour (presetGround);
        g.fillRoundedRectangle (b, b.getHeight() / 2);
        g.setColour (slate);
        g.setFont (Stylesheet::InterLight().withPointHeight (15.0f));
        g.drawFittedText ("Tape Echo Wash", c.presetCombo, juce::Justification::centred, 1, 1.0f);
        for (int style = 0; style < 2; ++style)
        {
            const auto r = (style == 0 ? c.previousPresetButton : c.nextPresetButton).toFloat();
            const float s = juce::jmin (r.getWidth(), r.getHeight()), a = juce::jmax (0.0f, s - 6), bb = juce::jmax (0.0f, s - 12);
            juce::Path chevron;
            if (style == 0)
            {
                chevron.startNewSubPath (bb + 6, 3);
                chevron.lineTo (6, a / 2 + 3);
                chevron.lineTo (bb + 6, a + 3);
            }
            else
            {
                chevron.startNewSubPath (6, 3);
                chevron.lineTo (bb + 6, a / 2 + 3);
                chevron.lineTo (6, a + 3);
            }
            chevron.applyTransform (juce::AffineTransform::translation (r.getX(), r.getY()));
            g.strokePath (chevron, juce::PathStrokeType (2.0f));
        }
        const auto sb = c.savePresetButton.toFloat();
        const float s = juce::jmin (sb.getWidth(), sb.getHeight());
        drawRecoloured (g, saveIcon.get(), { sb.getX(), sb.getY(), s, s }, slate);
    }
}

juce::Image mockWindow (const juce::Image& ground, float scale)
{
    const int w = juce::roundToInt (1250.0f * scale), h = juce::roundToInt (810.0f * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.drawImage (ground.rescaled (w, h, juce::Graphics::highResamplingQuality), RectF (0, 0, (float) w, (float) h),
                 juce::RectanglePlacement::centred);
    g.addTransform (juce::AffineTransform::scale ((float) h / 810.0f));
    drawMockContent (g);
    return image;
}
} // namespace

juce::Array<juce::File> writePreviews (const juce::File& folder)
{
    folder.createDirectory();
    juce::Array<juce::File> written;
    auto write = [&] (const juce::String& name, const juce::Image& image) {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out))
            written.add (file);
    };
    write ("sheet.png", sheet());
    const auto ground = background();
    write ("window-0.75.png", mockWindow (ground, 0.75f));
    write ("window-1.png", mockWindow (ground, 1.0f));
    write ("window-1.5.png", mockWindow (ground, 1.5f));
    return written;
}
} // namespace Artwork
