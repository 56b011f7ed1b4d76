// Preview sheets for judging the artwork: every picture and icon enlarged on a checkerboard, and a
// mock of the window: the freshly drawn pictures under the product's own drawing of its controls,
// at the places its layout gives. The mock is for the eye only: the real controls live in the
// editor.

#include "Artwork.h"

#include "BinaryData.h"
#include "editor/EditorLayout.h"
#include "editor/HalvexTovrinGraphSecComponent.h"
#include "editor/HalvexTovrinInOutComponent.h"
#include "editor/SectionLayout.h"
#include "editor/SectionStyle.h"
#include "presets/PresetTriggerButton.h"
#include "style/Palette.h"
#include "widgets/Stylesheet.h"
#include "widgets/VendralLookAndFeel.h"
#include "widgets/VendralPeakMeter.h"
#include "widgets/VendralWidgets.h"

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
        auto d = SectionStyle::icon (s.data, s.size);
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
// The mock window: the product's own drawing (the look and feel's functions, the widget kit's
// title and logos, the meter, the preset buttons, the sections' styling) on controls that hold no
// parameter, at the places EditorLayout and SectionLayout give, with values of its own. The knob,
// round-button and combo faces are the ones just drawn, not the committed files, so the mock shows
// the art before it is committed. Only the graph's curves are built here (its component folds them
// from a running chain); they are drawn as the graph draws them.

// A meter source that always reads the same levels.
struct FixedLevels final : VendralPeakMeter::DataSource
{
    float levels[2][2] = { { 0.62f, 0.58f }, { 0.48f, 0.51f } }; // [meter][channel]

    float getNormalizedMeterValue (int meter, int channel) override { return levels[meter & 1][channel & 1]; }
    bool getChannelIsClipped (int, int) override { return false; }
    float getMaxValue (int, int) override { return 0.0f; }
};

struct Mock
{
    explicit Mock (juce::Graphics& graphics) : g (graphics) {}

    juce::Graphics& g;
    VendralLookAndFeel lf;
    juce::Image knobImage = knobFace(), buttonImage = roundButton(), comboImage = dropdown();
    FixedLevels levels;

    // Draws what `draw` draws with the origin at the top left of `area` and clipped to it, as a
    // component is painted inside its parent.
    template <typename Draw>
    void within (Rect area, Draw&& draw)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (area);
        g.setOrigin (area.getPosition());
        draw();
    }

    // A component of the kit or of the framework, painted under the product's look and feel.
    void paint (juce::Component& c, Rect area)
    {
        c.setLookAndFeel (&lf);
        c.setBounds (area);
        within (area, [&] { c.paintEntireComponent (g, false); });
        c.setLookAndFeel (nullptr);
    }

    void title (const juce::String& name, Rect area)
    {
        VendralSectionLabel label;
        SectionStyle::setUpTitle (label, name);
        paint (label, area);
    }

    void caption (const juce::String& text, Rect area)
    {
        juce::Label label;
        SectionStyle::setUpCaption (label, text);
        paint (label, area);
    }

    void caption (const juce::String& text, Rect area, const juce::Font& font)
    {
        juce::Label label;
        SectionStyle::setUpCaption (label, text, font);
        paint (label, area);
    }

    // A column section's title strip: its title, its lit on/off icon and, when it has one, the
    // captioned round button of its slot.
    void header (const SectionLayout::Header& h, const juce::String& name, const char* svg, int svgSize, Colour accent,
                 const char* slotCaption = nullptr, bool slotOn = false)
    {
        title (name, h.title);
        const auto drawable = SectionStyle::icon (svg, svgSize);
        icon (h.activeButton, drawable.get(), accent, true);
        if (slotCaption == nullptr)
            return;
        caption (slotCaption, h.slotCaption);
        round (h.slotButton, accent, slotOn);
    }

    void knob (Rect area, Colour accent, float position, const juce::String& label, bool fromCentre = false)
    {
        juce::Slider slider;
        SectionStyle::colourKnob (slider, accent);
        within (area, [&] {
            VendralLookAndFeel::drawKnob (g, 0, 0, area.getWidth(), area.getHeight(), position, 1.25f * pi, 2.75f * pi, slider, fromCentre, label,
                                          knobImage);
        });
    }

    // A toggle button of `area`'s size in the accent, on or off.
    static void toggle (juce::ToggleButton& button, Rect area, bool on)
    {
        button.setSize (area.getWidth(), area.getHeight());
        button.setToggleState (on, juce::dontSendNotification);
    }

    void round (Rect area, Colour accent, bool on)
    {
        juce::ToggleButton button;
        toggle (button, area, on);
        SectionStyle::colourTick (button, accent);
        within (area, [&] { VendralLookAndFeel::drawRoundButton (g, button, buttonImage); });
    }

    void power (Rect area, Colour accent, bool on)
    {
        juce::ToggleButton button;
        toggle (button, area, on);
        SectionStyle::colourSwitch (button, accent);
        within (area, [&] { VendralLookAndFeel::drawPowerButton (g, button); });
    }

    void icon (Rect area, const juce::Drawable* drawable, Colour accent, bool on)
    {
        juce::ToggleButton button;
        toggle (button, area, on);
        SectionStyle::colourTick (button, accent);
        within (area, [&] { VendralLookAndFeel::drawIconButton (g, button, drawable); });
    }

    void link (Rect area, bool on)
    {
        juce::ToggleButton button;
        toggle (button, area, on);
        within (area, [&] { lf.drawLinkButton (g, button, false, false); });
    }

    // A selector showing `text`, with its caption below it.
    void selector (Rect area, Colour accent, const juce::String& text, const juce::String& label, Rect labelArea)
    {
        juce::ComboBox box;
        box.setSize (area.getWidth(), area.getHeight());
        SectionStyle::colourSelector (box, accent);
        within (area, [&] {
            VendralLookAndFeel::drawComboBoxFace (g, area.getWidth(), area.getHeight(), box, comboImage);
            g.setColour (box.findColour (juce::ComboBox::outlineColourId));
            g.setFont (lf.getComboBoxFont (box));
            g.drawFittedText (text, area.withZeroOrigin(), juce::Justification::centred, 1);
        });
        caption (label, labelArea);
    }

    void column (Rect area, int index)
    {
        const auto l = HalvexTovrinInOutComponent::layout (area.getWidth(), area.getHeight());
        within (area, [&] {
            g.fillAll (HalvexTovrinInOutComponent::background);
            VendralPeakMeter meter (&levels, index);
            HalvexTovrinInOutComponent::colourMeter (meter);
            paint (meter, l.meter);

            juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            fader.setSize (l.fader.getWidth(), l.fader.getHeight());
            HalvexTovrinInOutComponent::colourFader (fader);
            const auto track = lf.getSliderLayout (fader).sliderBounds;
            const auto thumbY = (float) track.getY() + 0.3f * (float) track.getHeight();
            within (l.fader, [&] {
                VendralLookAndFeel::drawFader (g, track.getX(), track.getY(), track.getWidth(), track.getHeight(), thumbY,
                                               juce::Slider::LinearVertical, fader, index == 0 ? "IN" : "OUT", buttonImage);
            });
        });
    }

    // A bar of four beats: the dry and wet envelopes decaying after each beat, the ducker pulling the
    // gain down on each, drawn through the graph's own geometry and colours.
    void graph (Rect area)
    {
        using Graph = HalvexTovrinGraphSecComponent;
        within (area, [&] {
            const float W = (float) area.getWidth(), H = (float) area.getHeight();
            const int n = area.getWidth();
            auto decay = [n] (int i, float lag) {
                const float beat = (float) n / 4.0f, x = (float) i + lag * beat;
                return std::exp (-std::fmod (x, beat) / (beat * 0.35f));
            };
            juce::Path dry, wet, ducker;
            for (int i = 0; i < n; ++i)
            {
                const float x = Graph::columnX (i, n, W);
                const float d = 0.55f * decay (i, 0.0f) + 0.05f, w = 0.35f * decay (i, 0.15f) + 0.12f;
                const float yDry = Graph::envelopeY (d, H), yWet = Graph::envelopeY (w, H), yDuck = Graph::duckerY (-18.0f * decay (i, 0.0f), H);
                if (i == 0)
                    dry.startNewSubPath (x, yDry), wet.startNewSubPath (x, yWet), ducker.startNewSubPath (x, yDuck);
                else
                    dry.lineTo (x, yDry), wet.lineTo (x, yWet), ducker.lineTo (x, yDuck);
            }
            ducker.lineTo (W + 4.0f, Graph::duckerY (-18.0f * decay (n - 1, 0.0f), H));
            ducker.lineTo (W + 4.0f, -4.0f);
            ducker.lineTo (-4.0f, -4.0f);
            ducker.closeSubPath();
            for (int i = n - 1; i >= 0; --i)
            {
                const float x = Graph::columnX (i, n, W);
                dry.lineTo (x, Graph::envelopeY (-0.55f * decay (i, 0.0f) - 0.05f, H));
                wet.lineTo (x, Graph::envelopeY (-0.35f * decay (i, 0.15f) - 0.12f, H));
            }
            dry.closeSubPath();
            wet.closeSubPath();

            g.fillAll (Graph::background);
            Graph::drawCurves (g, dry, wet, ducker);
        });
    }

    void presetBar (const EditorLayout::Content& c)
    {
        VendralLookAndFeel::drawPresetBox (g, "Tape Echo Wash", c.presetCombo, c.presetName, true);
        for (auto [style, area] :
             { std::pair (PresetTriggerButton::saveIcon, c.savePresetButton), std::pair (PresetTriggerButton::leftChevron, c.previousPresetButton),
               std::pair (PresetTriggerButton::rightChevron, c.nextPresetButton) })
        {
            PresetTriggerButton button (style);
            paint (button, area);
        }
    }

    void logo (const char* data, int size, int mode, Rect area)
    {
        VendralLogoComponent logo (mode);
        logo.drawable = SectionStyle::icon (data, size);
        paint (logo, area);
    }
};
// The sections, each with the values it shows in the mock.
void delaySection (Mock& m, Rect area)
{
    const auto a = delayAccent;
    const auto l = SectionLayout::delay (area.getWidth(), area.getHeight());
    const auto linkIcon = SectionStyle::icon (BinaryData::link_power_svg, BinaryData::link_power_svgSize);
    m.within (area, [&] {
        SectionStyle::paintPlate (m.g, l.feedbackLink);
        m.header (l.header, "Delay", BinaryData::delay_power_svg, BinaryData::delay_power_svgSize, a, "Reset", true);
        m.power (l.unitOneSwitch, a, true);
        m.selector (l.unitOneTime, a, "1/8", "Time", l.unitOneTimeCaption);
        m.knob (l.unitOneFeedback, a, 0.45f, "Feedback");
        m.power (l.unitTwoSwitch, a, true);
        m.selector (l.unitTwoTime, a, "1/8.", "Time", l.unitTwoTimeCaption);
        m.knob (l.unitTwoFeedback, a, 0.3f, "Feedback");
        m.knob (l.damping, a, 0.7f, "Damp");
        m.icon (l.feedbackLink, linkIcon.get(), a, true);
        m.knob (l.gain, a, 0.5f, "Gain", true);
    });
}

void reverbSection (Mock& m, Rect area)
{
    const auto a = reverbAccent;
    const auto l = SectionLayout::reverb (area.getWidth(), area.getHeight());
    m.within (area, [&] {
        m.header (l.header, "Reverb", BinaryData::reverb_power_svg, BinaryData::reverb_power_svgSize, a, "Reset", false);
        m.knob (l.time, a, 0.55f, "Time");
        m.knob (l.damping, a, 0.8f, "Damp");
        m.knob (l.diffusion, a, 0.35f, "Diffusion");
        m.knob (l.size, a, 0.6f, "Size");
        m.knob (l.gain, a, 0.62f, "Gain", true);
        m.selector (l.type, a, "PLATE", "Type", l.typeCaption);
    });
}

void filterSection (Mock& m, Rect area)
{
    const auto a = filterAccent;
    const auto l = SectionLayout::filter (area.getWidth(), area.getHeight());
    const auto filterFont = Stylesheet::InterLight().withPointHeight (16.0f);
    m.within (area, [&] {
        m.header (l.header, "Filter", BinaryData::filter_power_svg, BinaryData::filter_power_svgSize, a);
        m.knob (l.hpFrequency, a, 0.2f, "Frequency");
        m.knob (l.hpResonance, a, 0.1f, "Resonance");
        m.round (l.hp12, a, true);
        m.round (l.hp24, a, false);
        m.round (l.lp12, a, false);
        m.round (l.lp24, a, true);
        m.knob (l.lpFrequency, a, 0.85f, "Frequency");
        m.knob (l.lpResonance, a, 0.0f, "Resonance");
        m.caption ("Low-Cut", l.lowCutCaption, filterFont);
        m.caption ("High-Cut", l.highCutCaption, filterFont);
        m.caption ("12dB", l.hp12Caption);
        m.caption ("24dB", l.hp24Caption);
        m.caption ("12dB", l.lp12Caption);
        m.caption ("24dB", l.lp24Caption);
    });
}

void duckerSection (Mock& m, Rect area)
{
    const auto a = duckerAccent;
    const auto l = SectionLayout::ducker (area.getWidth(), area.getHeight());
    m.within (area, [&] {
        m.header (l.header, "Ducker", BinaryData::ducker_power_svg, BinaryData::ducker_power_svgSize, a, "Fixed", true);
        m.knob (l.lowCut, a, 0.3f, "Low-Cut");
        m.knob (l.threshold, a, 0.66f, "Threshold");
        m.knob (l.release, a, 0.4f, "Release");
        m.knob (l.ratio, a, 0.5f, "Ratio");
        m.knob (l.mix, a, 0.75f, "Mix");
    });
}

void distortionSection (Mock& m, Rect area)
{
    const auto a = distortionAccent;
    const auto l = SectionLayout::distortion (area.getWidth(), area.getHeight());
    const auto activeIcon = SectionStyle::icon (BinaryData::distortion_power_svg, BinaryData::distortion_power_svgSize);
    m.within (area, [&] {
        m.title ("Distortion", l.title);
        m.icon (l.activeButton, activeIcon.get(), a, true);
        m.selector (l.routing, a, "PRE-F", "Route", l.routingCaption);
        m.selector (l.type, a, "SOFT", "Type", l.typeCaption);
        m.knob (l.drive, a, 0.4f, "Drive");
        m.knob (l.gain, a, 0.5f, "Gain");
        m.knob (l.mix, a, 1.0f, "Dry/Wet");
    });
}

void masterSection (Mock& m, Rect area)
{
    const auto a = masterAccent;
    const auto l = SectionLayout::master (area.getWidth(), area.getHeight());
    const auto lockIcon = SectionStyle::icon (BinaryData::drywet_lock_svg, BinaryData::drywet_lock_svgSize);
    const juce::Font captionFont (14.0f, juce::Font::plain);
    m.within (area, [&] {
        SectionStyle::paintPlate (m.g, l.dryLock);
        m.title ("Master", l.title);
        m.knob (l.width, a, 0.5f, "Width");
        m.knob (l.mix, a, 1.0f, "Dry/Wet");
        m.icon (l.dryLock, lockIcon.get(), a, false);
        m.round (l.wetSolo, a, false);
        m.caption ("Solo", l.wetSoloCaption, captionFont);
        m.round (l.limiter, a, true);
        m.caption ("Limiter", l.limiterCaption, captionFont);
    });
}

// The content at the design size, back to front as the editor stacks it.
void drawMockContent (juce::Graphics& g)
{
    const auto c = EditorLayout::content (EditorLayout::designWidth, EditorLayout::designHeight);
    Mock m (g);
    m.column (c.inputColumn, 0);
    m.column (c.outputColumn, 1);
    m.graph (c.graphSection);
    delaySection (m, c.delaySection);
    reverbSection (m, c.reverbSection);
    filterSection (m, c.filterSection);
    duckerSection (m, c.duckerSection);
    distortionSection (m, c.distortionSection);
    masterSection (m, c.masterSection);
    m.link (c.parallelLinkButton, true);
    m.power (c.powerButton, masterAccent, true);
    m.logo (BinaryData::company_logo_svg, BinaryData::company_logo_svgSize, 0, c.companyLogo);
    m.logo (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize, 1, c.pluginLogo);
    m.logo (BinaryData::plugin_sub_logo_svg, BinaryData::plugin_sub_logo_svgSize, 0, c.pluginSubLogo);
    m.presetBar (c);
}

juce::Image mockWindow (const juce::Image& ground, float scale)
{
    const int w = juce::roundToInt ((float) EditorLayout::designWidth * scale), h = juce::roundToInt ((float) EditorLayout::designHeight * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.drawImage (ground.rescaled (w, h, juce::Graphics::highResamplingQuality), RectF (0, 0, (float) w, (float) h),
                 juce::RectanglePlacement::centred);
    g.addTransform (juce::AffineTransform::scale ((float) h / (float) EditorLayout::designHeight));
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
