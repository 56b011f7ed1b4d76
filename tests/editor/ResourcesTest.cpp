// The embedded resources: the pictures' formats and sizes, the icons' colour conventions that the
// drawing code relies on (black is recoloured, the ground stays clear), the three fonts, sharing,
// and the committed pictures against what the generator draws.
#include "Artwork.h"
#include "BinaryData.h"
#include "editor/EditorLayout.h"
#include "widgets/Stylesheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
using juce::Colour;

//==============================================================================
// Pictures.

struct Png
{
    const char* file;
    const char* data;
    int size;
    int width, height;
};

const Png pngs[] = {
    { "dropdown.png", BinaryData::dropdown_png, BinaryData::dropdown_pngSize, 170, 50 },
    { "round_button.png", BinaryData::round_button_png, BinaryData::round_button_pngSize, 41, 41 },
    { "slider.png", BinaryData::slider_png, BinaryData::slider_pngSize, 164, 164 },
    { "background.png", BinaryData::background_png, BinaryData::background_pngSize, 2500, 1620 },
};

juce::uint32 bigEndian32 (const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return (juce::uint32) u[0] << 24 | (juce::uint32) u[1] << 16 | (juce::uint32) u[2] << 8 | (juce::uint32) u[3];
}

TEST (Resources, PicturesAreEightBitRgbaPngsOfTheirSize)
{
    for (const auto& p : pngs)
    {
        SCOPED_TRACE (p.file);
        // The header as written in the file: signature, then IHDR with size, bit depth 8 and colour
        // type 6 (RGB with alpha).
        ASSERT_GT (p.size, 33);
        EXPECT_EQ (juce::String::fromUTF8 (p.data + 1, 3), "PNG");
        EXPECT_EQ (juce::String::fromUTF8 (p.data + 12, 4), "IHDR");
        EXPECT_EQ (bigEndian32 (p.data + 16), (juce::uint32) p.width);
        EXPECT_EQ (bigEndian32 (p.data + 20), (juce::uint32) p.height);
        EXPECT_EQ ((int) (unsigned char) p.data[24], 8);
        EXPECT_EQ ((int) (unsigned char) p.data[25], 6);

        const auto image = juce::ImageCache::getFromMemory (p.data, p.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
    // Far below the point where the plug-in's size or its build would notice.
    EXPECT_LT (BinaryData::background_pngSize, 600 * 1024);
}

juce::Image decode (const void* data, size_t size) { return juce::ImageFileFormat::loadFrom (data, size).convertedToFormat (juce::Image::ARGB); }

// Largest difference of any channel (unpremultiplied) over two images of one size; 256 if the
// sizes differ.
int largestDifference (const juce::Image& a, const juce::Image& b, int& differing)
{
    differing = 0;
    if (a.getBounds() != b.getBounds())
        return 256;
    int largest = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            const int d = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                      std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()));
            differing += d > 0 ? 1 : 0;
            largest = juce::jmax (largest, d);
        }
    return largest;
}

TEST (Resources, CommittedPicturesAreWhatTheGeneratorDraws)
{
    // The software renderer is deterministic for one build; other compilers or optimisation levels
    // may round an edge pixel differently, so one step of one channel is tolerated.
    ASSERT_EQ (Artwork::pictures().size(), std::size (pngs));
    for (size_t i = 0; i < std::size (pngs); ++i)
    {
        const auto& picture = Artwork::pictures()[i];
        const auto& committed = pngs[i];
        SCOPED_TRACE (picture.fileName);
        ASSERT_STREQ (picture.fileName, committed.file);

        const auto drawn = Artwork::encodePng (picture.draw());
        int differing = 0;
        const int largest =
            largestDifference (decode (drawn.getData(), drawn.getSize()), decode (committed.data, (size_t) committed.size), differing);
        EXPECT_LE (largest, 1) << differing << " pixels differ: redraw with `cmake --build <dir> --target artgen_update`";
    }
}

juce::Colour pixel (const juce::Image& image, float x, float y) { return image.getPixelAt ((int) x, (int) y); }

TEST (Resources, FacesLeaveRoomForWhatIsDrawnAroundAndOverThem)
{
    const float pi = juce::MathConstants<float>::pi;
    // Knob face: the track arc runs from 0.8 R to R over the top three quarters of the turn and is
    // drawn before the face, so the face must leave that ring clear there; the value arc is drawn
    // on the face at 0.56 R to 0.68 R and needs an opaque ground.
    {
        const auto knob = decode (BinaryData::slider_png, (size_t) BinaryData::slider_pngSize);
        const float R = 82.0f;
        for (float a = -0.75f * pi; a <= 0.75f * pi; a += pi / 16)
        {
            const float s = std::sin (a), c = -std::cos (a);
            EXPECT_LT (pixel (knob, R + 0.9f * R * s, R + 0.9f * R * c).getAlpha(), 40) << "track ring at angle " << a;
            EXPECT_EQ (pixel (knob, R + 0.62f * R * s, R + 0.62f * R * c).getAlpha(), 255) << "value ring at angle " << a;
        }
        EXPECT_EQ (pixel (knob, R, R).getAlpha(), 255);
        EXPECT_EQ (pixel (knob, 1, 1).getAlpha(), 0);
    }
    // Round button: the accent ring lies under it between about 0.4 r and 0.95 r and must show
    // through; the rim is solid.
    {
        const auto button = decode (BinaryData::round_button_png, (size_t) BinaryData::round_button_pngSize);
        const float r = 20.5f;
        for (float a = 0; a < 2 * pi; a += pi / 8)
        {
            const float s = std::sin (a), c = -std::cos (a);
            EXPECT_LT (pixel (button, r + 0.7f * r * s, r + 0.7f * r * c).getAlpha(), 160) << "channel at angle " << a;
            EXPECT_GT (pixel (button, r + 0.93f * r * s, r + 0.93f * r * c).getAlpha(), 200) << "rim at angle " << a;
        }
    }
    // Combo face: the accent outline is drawn first along the face's edge; the face keeps its
    // border clear and its field opaque.
    {
        const auto combo = decode (BinaryData::dropdown_png, (size_t) BinaryData::dropdown_pngSize);
        for (int x = 0; x < combo.getWidth(); ++x)
            for (int y : { 0, 1, combo.getHeight() - 2, combo.getHeight() - 1 })
                ASSERT_EQ (combo.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        for (int y = 0; y < combo.getHeight(); ++y)
            for (int x : { 0, 1, combo.getWidth() - 2, combo.getWidth() - 1 })
                ASSERT_EQ (combo.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        EXPECT_EQ (combo.getPixelAt (combo.getWidth() / 2, combo.getHeight() / 2).getAlpha(), 255);
    }
}

TEST (Resources, BackgroundPanelsLieUnderTheirSections)
{
    const auto ground = decode (BinaryData::background_png, (size_t) BinaryData::background_pngSize);
    const auto c = EditorLayout::content (EditorLayout::designWidth, EditorLayout::designHeight);
    auto at = [&ground] (float x, float y) { return ground.getPixelAt ((int) (2 * x), (int) (2 * y)); };

    struct Section
    {
        const char* name;
        juce::Rectangle<int> bounds;
        Colour accent;
        bool titleOnTop;
    };
    const Section sections[] = {
        { "delay", c.delaySection, Colour (0xffc9782d), true },
        { "reverb", c.reverbSection, Colour (0xff2dc9bf), true },
        { "filter", c.filterSection, Colour (0xffc92d2d), true },
        { "ducker", c.duckerSection, Colour (0xffc92dc2), true },
        { "distortion", c.distortionSection, Colour (0xff8adc22), false },
        { "master", c.masterSection, Colour (0xffc9b92d), false },
    };
    const float gapBrightness = at ((float) c.delaySection.getRight() + 4.5f, (float) c.delaySection.getCentreY() - 60).getPerceivedBrightness();
    for (const auto& s : sections)
    {
        SCOPED_TRACE (s.name);
        const auto b = s.bounds.toFloat();
        ASSERT_GT (b.getWidth(), 0);
        // The panel is lighter than the ground around it, right up to its edges.
        const auto body = at (b.getCentreX() + 0.3f * b.getWidth(), b.getBottom() - 6);
        EXPECT_GT (body.getPerceivedBrightness(), gapBrightness + 0.03f);
        EXPECT_GT (at (b.getX() + 2, b.getCentreY() + 10).getPerceivedBrightness(), gapBrightness + 0.03f);
        EXPECT_GT (at (b.getRight() - 2, b.getCentreY() + 10).getPerceivedBrightness(), gapBrightness + 0.03f);
        EXPECT_LT (at (b.getX() - 3, b.getCentreY() + 10).getPerceivedBrightness(), body.getPerceivedBrightness());

        // The accent rule that closes the title band (across the top, or down the title column)
        // is the section's own accent at its middle.
        const float titleH = (float) (int) (b.getHeight() * 0.1125f);
        const float titleW = juce::String (s.name) == "distortion" ? (float) ((int) (b.getWidth() / 3.0) - 20) : (float) (int) (b.getWidth() * 0.25f);
        const auto rule = s.titleOnTop ? at (b.getCentreX(), b.getY() + titleH - 0.75f) : at (b.getX() + titleW - 0.75f, b.getCentreY());
        const float distance = std::abs (rule.getFloatRed() - s.accent.getFloatRed()) + std::abs (rule.getFloatGreen() - s.accent.getFloatGreen())
                               + std::abs (rule.getFloatBlue() - s.accent.getFloatBlue());
        EXPECT_LT (distance, 0.25f) << rule.toDisplayString (true).toStdString();
    }
    EXPECT_EQ (at (1, 1).getAlpha(), 255);
    EXPECT_EQ (at (1249, 809).getAlpha(), 255);
}

//==============================================================================
// Icons and logos.

enum class Ink
{
    black,         // recoloured by state: black shapes only
    blackAndWhite, // the save icon: black is recoloured, white stays
    white          // the emblem: already white, untouched by the logo's black-to-white swap
};

struct Svg
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    Ink ink;
};

const Svg svgs[] = {
    { "delay_power", BinaryData::delay_power_svg, BinaryData::delay_power_svgSize, 33, 32, Ink::black },
    { "reverb_power", BinaryData::reverb_power_svg, BinaryData::reverb_power_svgSize, 23, 23, Ink::black },
    { "filter_power", BinaryData::filter_power_svg, BinaryData::filter_power_svgSize, 33, 31, Ink::black },
    { "ducker_power", BinaryData::ducker_power_svg, BinaryData::ducker_power_svgSize, 33, 29, Ink::black },
    { "distortion_power", BinaryData::distortion_power_svg, BinaryData::distortion_power_svgSize, 32, 35, Ink::black },
    { "link_power", BinaryData::link_power_svg, BinaryData::link_power_svgSize, 24, 24, Ink::black },
    { "drywet_lock", BinaryData::drywet_lock_svg, BinaryData::drywet_lock_svgSize, 9, 13, Ink::black },
    { "preset_save", BinaryData::preset_save_svg, BinaryData::preset_save_svgSize, 24, 17, Ink::blackAndWhite },
    { "plugin_logo", BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize, 177, 27, Ink::black },
    { "plugin_sub_logo", BinaryData::plugin_sub_logo_svg, BinaryData::plugin_sub_logo_svgSize, 26, 26, Ink::white },
    { "company_logo", BinaryData::company_logo_svg, BinaryData::company_logo_svgSize, 114, 16, Ink::black },
};

std::unique_ptr<juce::Drawable> parse (const Svg& s) { return juce::Drawable::createFromImageData (s.data, (size_t) s.size); }

// The drawable at `scale` times its size, on a transparent ground, with black replaced by
// `ink` first when given.
juce::Image render (const juce::Drawable& d, const Svg& s, float scale, std::optional<Colour> ink = {}, Colour ground = Colour())
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) s.width * scale), (int) std::ceil ((float) s.height * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (ground);
    auto copy = d.createCopy();
    if (ink)
        copy->replaceColour (juce::Colours::black, *ink);
    copy->drawWithin (g, { 0, 0, (float) s.width * scale, (float) s.height * scale }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

// Equal but for the rounding of nearly opaque pixels.
bool near (Colour a, Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 && std::abs (a.getBlue() - b.getBlue()) <= 3;
}

// On the straight line between two colours (green and blue mixed in the same proportion).
bool isMixOf (Colour p, Colour a, Colour b)
{
    const float tg = (p.getFloatGreen() - a.getFloatGreen()) / (b.getFloatGreen() - a.getFloatGreen());
    const float tb = (p.getFloatBlue() - a.getFloatBlue()) / (b.getFloatBlue() - a.getFloatBlue());
    return tg > -0.03f && tg < 1.03f && std::abs (tg - tb) < 0.06f;
}

TEST (Resources, SvgsParseToDrawablesOfTheirListedSize)
{
    for (const auto& s : svgs)
    {
        SCOPED_TRACE (s.name);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (s.data, s.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_EQ (xml->getStringAttribute ("width"), juce::String (s.width));
        EXPECT_EQ (xml->getStringAttribute ("height"), juce::String (s.height));
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (s.width) + " " + juce::String (s.height));

        const auto d = parse (s);
        ASSERT_NE (d, nullptr);
        auto* composite = dynamic_cast<juce::DrawableComposite*> (d.get());
        ASSERT_NE (composite, nullptr);
        EXPECT_EQ (composite->getContentArea(), juce::Rectangle<float> (0, 0, (float) s.width, (float) s.height));

        // The shapes have substance and stay inside the box they are placed by.
        const auto shapes = d->getDrawableBounds();
        EXPECT_FALSE (shapes.isEmpty());
        EXPECT_GT (shapes.getWidth() * shapes.getHeight(), 0.4f * (float) (s.width * s.height));
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, (float) s.width, (float) s.height).expanded (0.01f).contains (shapes)) << shapes.toString();
    }
}

TEST (Resources, ReplacingBlackRecoloursEveryShapeOfTheIconsAndNothingOfTheEmblem)
{
    const Colour accent (0xffc9782d);
    for (const auto& s : svgs)
    {
        SCOPED_TRACE (s.name);
        const auto d = parse (s);
        ASSERT_NE (d, nullptr);
        auto copy = d->createCopy();
        EXPECT_EQ (copy->replaceColour (juce::Colours::black, accent), s.ink != Ink::white);

        const auto before = render (*d, s, 6.0f);
        const auto after = render (*d, s, 6.0f, accent);
        int inked = 0, white = 0, black = 0, other = 0, transparent = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                const auto p = after.getPixelAt (x, y);
                EXPECT_EQ (p.getAlpha(), before.getPixelAt (x, y).getAlpha()) << "coverage changed at " << x << ", " << y;
                if (p.getAlpha() == 0)
                    ++transparent;
                else if (p.getAlpha() < 250)
                    continue; // an edge pixel
                else if (near (p, accent))
                    ++inked;
                else if (near (p, juce::Colours::white))
                    ++white;
                else if (near (p, juce::Colours::black))
                    ++black;
                else if (s.ink == Ink::blackAndWhite && isMixOf (p, accent, juce::Colours::white))
                    continue; // inside, where a white shape's edge meets the recoloured black
                else
                    ++other;
            }
        EXPECT_GT (transparent, 0) << "the ground is clear";
        EXPECT_EQ (black, 0);
        switch (s.ink)
        {
            case Ink::black:
                EXPECT_GT (inked, 0);
                EXPECT_EQ (white + other, 0);
                break;
            case Ink::blackAndWhite:
                EXPECT_GT (inked, 0);
                EXPECT_GT (white, 0);
                EXPECT_EQ (other, 0);
                break;
            case Ink::white:
                EXPECT_EQ (inked + other, 0);
                EXPECT_GT (white, 0);
                break;
        }
    }
}

TEST (Resources, AnIconInATranslucentColourShowsThePanelBehindIt)
{
    const Colour panel (0xff2c2e35), faint = Colour (0xff000000).withAlpha ((juce::uint8) 0x4c);
    for (const auto& s : svgs)
    {
        if (s.ink != Ink::black)
            continue;
        SCOPED_TRACE (s.name);
        const auto d = parse (s);
        ASSERT_NE (d, nullptr);
        const auto coverage = render (*d, s, 4.0f);
        const auto drawn = render (*d, s, 4.0f, faint, panel);
        const auto blended = panel.overlaidWith (faint);
        int inside = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const int a = coverage.getPixelAt (x, y).getAlpha();
                const auto p = drawn.getPixelAt (x, y);
                if (a == 0)
                    ASSERT_EQ (p, panel) << x << ", " << y;
                else if (a == 255)
                {
                    ++inside;
                    // Drawn once: overlapping shapes would darken where they cross.
                    ASSERT_TRUE (near (p, blended))
                        << x << ", " << y << ": " << p.toDisplayString (false) << " for " << blended.toDisplayString (false);
                }
            }
        EXPECT_GT (inside, 0);
    }
}

//==============================================================================
// Fonts and sharing.

TEST (Resources, FontsAreTheThreeInterFaces)
{
    struct Face
    {
        const juce::Font& font;
        const char* style;
    };
    const Face faces[] = { { Stylesheet::InterLight(), "Light" },
                           { Stylesheet::InterLightItalic(), "Light Italic" },
                           { Stylesheet::InterBold(), "Bold" } };
    std::set<const juce::Typeface*> typefaces;
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        EXPECT_EQ (f.font.getTypefaceName(), "Inter");
        EXPECT_EQ (f.font.getTypefaceStyle(), f.style);
        const auto typeface = f.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        typefaces.insert (typeface.get());
        EXPECT_FLOAT_EQ (f.font.getHeight(), 14.0f);
        // Real outlines, not a fallback's empty glyphs.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        f.font.getGlyphPositions ("T", glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty());
    }
    EXPECT_EQ (typefaces.size(), 3u);
    EXPECT_GT (Stylesheet::InterBold().withPointHeight (36).getStringWidthFloat ("Tovrin"),
               Stylesheet::InterLight().withPointHeight (36).getStringWidthFloat ("Tovrin"));
}

TEST (Resources, TwoUsersShareOneFontAndOneDecodedImage)
{
    // Two editors open at once reach the same font objects and the same cached pixels.
    EXPECT_EQ (&Stylesheet::InterLight(), &Stylesheet::InterLight());
    EXPECT_EQ (&Stylesheet::InterBold(), &Stylesheet::InterBold());
    const auto a = Stylesheet::InterLightItalic().withPointHeight (36), b = Stylesheet::InterLightItalic().withPointHeight (12);
    EXPECT_EQ (a.getTypefacePtr(), b.getTypefacePtr());

    for (const auto& p : pngs)
    {
        SCOPED_TRACE (p.file);
        const auto first = juce::ImageCache::getFromMemory (p.data, p.size);
        const auto second = juce::ImageCache::getFromMemory (p.data, p.size);
        EXPECT_TRUE (first == second) << "one shared pixel buffer";
        EXPECT_EQ (first.getPixelData(), second.getPixelData());
    }
}

//==============================================================================
// Pictures to look at: the sheet of every picture and icon, and the window mock at three scales.

TEST (Resources, PreviewsAreWrittenForLooking)
{
    const juce::File folder (HT_ART_PREVIEW_DIR);
    const auto written = Artwork::writePreviews (folder);
    EXPECT_EQ (written.size(), 4);
    const std::pair<const char*, std::pair<int, int>> windows[] = { { "window-0.75.png", { 938, 608 } },
                                                                    { "window-1.png", { 1250, 810 } },
                                                                    { "window-1.5.png", { 1875, 1215 } } };
    for (const auto& [name, size] : windows)
    {
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), size.first);
        EXPECT_EQ (image.getHeight(), size.second);
    }
    std::printf ("artwork previews in %s\n", folder.getFullPathName().toRawUTF8());
}
} // namespace
