#pragma once

// What a window's peer would be asked to repaint, for components that have no peer: attached to a
// top-level component (or to one component on its own), it collects the areas that the component
// and its children invalidate, and can paint exactly those areas into an image at scale 1, as a
// software-rendered window does on its next frame. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    // Owned by the component from then on; the reference stays valid as long as it is.
    static RepaintRecorder& attachTo (juce::Component& c)
    {
        auto* recorder = new RepaintRecorder (c);
        c.setCachedComponentImage (recorder);
        // A component without a parent is invisible until told otherwise, and then drops repaints.
        c.setVisible (true);
        return *recorder;
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        ++requests;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area.getIntersection (component.getLocalBounds()));
        ++requests;
        return false;
    }
    void releaseResources() override {}

    // Paints the collected areas into `image` (the component's size) in one pass clipped to all of
    // them, as a window's peer does, and forgets them; returns how many pixels were painted.
    int paintInto (juce::Image& image)
    {
        int pixels = 0;
        for (const auto& r : areas)
            pixels += r.getWidth() * r.getHeight();
        if (pixels > 0)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (areas);
            component.paintEntireComponent (g, true);
        }
        clear();
        return pixels;
    }

    void clear()
    {
        areas.clear();
        requests = 0;
    }

    juce::Component& component;
    juce::RectangleList<int> areas; // merged as the framework would: overlapping requests count once
    int requests = 0;

    // Whether two areas cover the same pixels, and an area as text for a failure message.
    static bool sameArea (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
    {
        for (const auto& r : a)
            if (! b.containsRectangle (r))
                return false;
        for (const auto& r : b)
            if (! a.containsRectangle (r))
                return false;
        return true;
    }

    static std::string describe (const juce::RectangleList<int>& area)
    {
        std::string s = "{";
        for (const auto& r : area)
            s += " (" + r.toString().toStdString() + ")";
        return s + " }";
    }

private:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}
};
