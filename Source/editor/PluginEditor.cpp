#include "PluginEditor.h"

#include "../presets/KeyboardFocus.h"
#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "LayoutMath.h"

#include <algorithm>
#include <cmath>

// Key under which the scale is kept in the processor's state; with a different name, sizes saved
// earlier would no longer be found.
const juce::Identifier HalvexTovrinAudioProcessorEditor::scaleProperty ("scale_fac_id");

//==============================================================================
void MyGLRenderer::newOpenGLContextCreated() {}

void MyGLRenderer::renderOpenGL()
{
    framesRendered.fetch_add (1, std::memory_order_relaxed);
    if (juce::OpenGLHelpers::isContextActive())
        juce::OpenGLHelpers::clear (juce::Colours::black);
}

void MyGLRenderer::openGLContextClosing() {}

//==============================================================================
HalvexTovrinAudioProcessorEditor::HalvexTovrinAudioProcessorEditor (HalvexTovrinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), editorComponent (p), resizeCorner (this, getConstrainer()),
      guestWatch (
          *this, [this] (bool onScreen) { onScreenChanged (onScreen); }, [this] { repaint(); })
{
    openGLContext.setImageCacheSize ((size_t) 64 * 1024 * 1024);
    openGLContext.setRenderer (&glRenderer);
    openGLContext.attachTo (*this);

    addAndMakeVisible (editorComponent);
    addAndMakeVisible (resizeCorner);
    KeyboardFocus::neverTake (*this);

    const auto s = scaleForStoredValue (audioProcessor.getStateProperty (scaleProperty, juce::var()), minScale, maxScale);

    setResizable (true, false);
    setSize (juce::roundToInt ((float) baseWidth * s), juce::roundToInt ((float) baseHeight * s));

    if (auto* limits = getConstrainer())
    {
        using LayoutMath::mulF;
        limits->setMaximumSize (mulF (baseWidth, maxScale), mulF (baseHeight, maxScale));
        limits->setMinimumSize (mulF (baseWidth, minScale), mulF (baseHeight, minScale));
        limits->setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));
    }
}

HalvexTovrinAudioProcessorEditor::~HalvexTovrinAudioProcessorEditor()
{
    // The members go in reverse order, the OpenGL context first; detaching it here as well keeps
    // its render thread from painting a half-destroyed window.
    openGLContext.detach();
}

void HalvexTovrinAudioProcessorEditor::parentHierarchyChanged()
{
    // Put into a window (or out of one): the keyboard stays with the host from the first click.
    guestWatch.keepKeyboardWithHost();
}

void HalvexTovrinAudioProcessorEditor::onScreenChanged (bool onScreen)
{
    // A hidden content drops every repaint its children ask for, so the context has nothing to
    // render; the timers are stopped so that nothing asks.
    editorComponent.setLiveDisplaysRunning (onScreen);
    editorComponent.setVisible (onScreen);
    if (onScreen)
        repaint();
}

float HalvexTovrinAudioProcessorEditor::scaleForStoredValue (const juce::var& stored, float minS, float maxS)
{
    // A crafted state may carry NaN or an infinity, which a clamp lets through: treat it as missing.
    auto value = stored.isVoid() ? (double) minS : (double) stored;
    if (! std::isfinite (value))
        value = (double) minS;
    // Out-of-range numbers are pulled to the nearer limit, and a missing value has become minS
    // above.
    return juce::jlimit (minS, maxS, (float) value);
}

float HalvexTovrinAudioProcessorEditor::scaleForHeight (int height) const noexcept
{
    return juce::jlimit (minScale, maxScale, (float) height / (float) baseHeight);
}

juce::Rectangle<int> HalvexTovrinAudioProcessorEditor::gripBounds (int width, int height) noexcept
{
    // The grip is a square of 1.5% of the width: a window of 1000 x 600 gives 15 pixels, placed at
    // 985, 585.
    const auto c = 0.015f * (float) width;
    return { (int) ((float) width - c), (int) ((float) height - c), (int) c, (int) c };
}

void HalvexTovrinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The plain colour remains as the background when the image could not be loaded.
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void HalvexTovrinAudioProcessorEditor::resized()
{
    const auto h = getHeight();
    const auto w = getWidth();

    // A window squeezed to nothing keeps no picture rather than asking for a 0 x 0 one.
    backgroundImage = {};
    if (w > 0 && h > 0)
    {
        const auto art = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
        // Rescaling once per resize spares paint from doing the costly high-quality scaling on
        // each redraw.
        if (art.isValid())
            backgroundImage = art.rescaled (w, h, juce::Graphics::highResamplingQuality);
    }

    resizeCorner.setBounds (gripBounds (w, h));

    const auto s = scaleForHeight (h);
    audioProcessor.setStateProperty (scaleProperty, (double) s);

    // The bounds stay at base size whatever the window measures, so the content's layout works in
    // unscaled units and the transform alone enlarges or shrinks it, mouse positions included.
    editorComponent.setBounds (0, 0, baseWidth, baseHeight);
    editorComponent.setTransform (juce::AffineTransform::scale (s));
}
