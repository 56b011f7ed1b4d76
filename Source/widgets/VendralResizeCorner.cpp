/*
 * Draws the resize grip from an embedded path scaled to the component, and passes double-clicks up
 * to the parent.
 */
#include "VendralResizeCorner.h"

const unsigned char VendralResizeCorner::pathData[30] = { 0x6e, 0x6d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x41, 0x6c, 0x00, 0x00, 0x50, 0x41,
                                                          0x00, 0x00, 0x00, 0x00, 0x6c, 0x00, 0x00, 0x50, 0x41, 0x00, 0x00, 0x50, 0x41, 0x63, 0x65 };

VendralResizeCorner::VendralResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent (componentToResize, boundsConstrainer)
{
}

VendralResizeCorner::~VendralResizeCorner() = default;

void VendralResizeCorner::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The event is converted to the parent's coordinates, since its position is relative to the
    // grip.
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick (event.getEventRelativeTo (parent));
}

void VendralResizeCorner::paint (juce::Graphics& g)
{
    juce::Path grip;
    grip.loadPathFromData (pathData, sizeof (pathData));
    g.setColour (juce::Colours::grey);
    // Proportions are kept, so in a 20 x 10 component the square grip becomes 10 x 10 with 5
    // pixels free on either side. Below one pixel there is no box to fit, and the path stays
    // unscaled.
    if (getWidth() >= 1 && getHeight() >= 1)
        grip.applyTransform (grip.getTransformToScaleToFit (getLocalBounds().toFloat(), true, juce::Justification::centred));
    g.fillPath (grip);
}
