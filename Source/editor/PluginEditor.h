#pragma once

// HalvexTovrinAudioProcessorEditor: the plug-in's window.
//
// Holds the 1250 x 810 content and shows it scaled by one factor between 0.75 and 1.5 (taken from
// the window's height), paints the background picture stretched to the window, carries its own
// resize grip, and renders through an OpenGL context. As a guest in a host's window (GuestWindow)
// it draws nothing while it is off the screen: the content is hidden and the meters and the graph
// stop ticking, so no component repaints and the context renders no frame; when the view is back,
// or a window of ours that lay over it has gone, it is drawn whole once. Clicks leave the keyboard
// focus with the host. The factor is the state property
// "scale_fac_id": read once when the window opens (missing or not a finite number: 0.75), written
// at every resize, both through the processor's state lock, so a host saving or restoring the
// state on another thread never meets a half-written tree. Message thread only, except
// MyGLRenderer::renderOpenGL, which runs on the framework's render thread and touches no plug-in
// state.

#include "../widgets/VendralResizeCorner.h"
#include "EditorLayout.h"
#include "GuestWindow.h"
#include "HalvexTovrinEditorComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>

class HalvexTovrinAudioProcessor;

class MyGLRenderer : public juce::OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override;
    // Clears the frame to opaque black when a context is current; the components are drawn over it.
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Frames rendered so far (every frame the context draws passes through renderOpenGL).
    std::atomic<int> framesRendered { 0 };
};

class HalvexTovrinAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static const juce::Identifier scaleProperty; // "scale_fac_id"

    explicit HalvexTovrinAudioProcessorEditor (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // The scale a window opens at for a stored "scale_fac_id" (void when missing).
    static float scaleForStoredValue (const juce::var& stored, float minScale, float maxScale);
    // The content's scale for a window height.
    float scaleForHeight (int height) const noexcept;
    // The grip's square for a window size.
    static juce::Rectangle<int> gripBounds (int width, int height) noexcept;

    const float minScale = 0.75f;
    const float maxScale = 1.5f;
    const int baseWidth = EditorLayout::designWidth;
    const int baseHeight = EditorLayout::designHeight;

    HalvexTovrinAudioProcessor& audioProcessor;
    HalvexTovrinEditorComponent editorComponent;
    juce::Image backgroundImage;
    VendralResizeCorner resizeCorner;
    MyGLRenderer glRenderer;
    GuestWindowWatch guestWatch;
    // Last, so that it is detached before anything it renders goes.
    juce::OpenGLContext openGLContext;

private:
    void onScreenChanged (bool onScreen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexTovrinAudioProcessorEditor)
};
