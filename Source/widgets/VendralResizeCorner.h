#pragma once

// The window's resize grip: the framework's corner resizer (a drag resizes the component it was
// given, through its constrainer), drawn as a grey triangle filling the lower-right half of its
// square. A double-click is handed to the parent, which ignores it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class VendralResizeCorner : public juce::ResizableCornerComponent
{
public:
    VendralResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer);
    ~VendralResizeCorner() override;

    // Handed to the parent, which ignores it: a double-click changes nothing.
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The grip, in the framework's binary path format: the lower-right half of a 13 x 13 square.
    static const unsigned char pathData[30];
};
