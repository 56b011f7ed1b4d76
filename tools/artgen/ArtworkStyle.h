#pragma once

// The colours of the drawn pictures, in one place. The section accents are the ones the sections
// give their controls; the greys sit around the slate the level columns and the popup menus are
// painted in (0xff373942), a few steps darker, so white text and the accents stand out.

#include <juce_graphics/juce_graphics.h>

namespace Artwork::Style
{
using juce::Colour;

// Section accents.
inline const Colour delayAccent { 0xffc9782d };
inline const Colour reverbAccent { 0xff2dc9bf };
inline const Colour filterAccent { 0xffc92d2d };
inline const Colour duckerAccent { 0xffc92dc2 };
inline const Colour distortionAccent { 0xff8adc22 };
inline const Colour masterAccent { 0xffc9b92d };

// Window ground and top strip.
inline const Colour baseTop { 0xff1d1e23 };
inline const Colour baseBottom { 0xff18191d };
inline const Colour stripTop { 0xff25272d };
inline const Colour stripBottom { 0xff1e1f24 };
inline const Colour wellColour { 0xff111215 };

// Section panels.
inline const Colour panelTop { 0xff2c2e35 };
inline const Colour panelBottom { 0xff26282e };
inline const Colour titleTop { 0xff33353d };
inline const Colour titleBottom { 0xff2e3037 };
inline const Colour panelOutline { 0xe00c0d10 };

// Combo face.
inline const Colour fieldTop { 0xff17181c };
inline const Colour fieldBottom { 0xff22242a };
inline const Colour chevronColour { 0xff9a9eab };

// Round button.
inline const Colour rimTop { 0xff62656f };
inline const Colour rimBottom { 0xff1f2025 };
inline const Colour seatTop { 0xff0b0b0d };
inline const Colour seatBottom { 0xff2a2c32 };
inline const Colour dotUnder { 0xff101114 };

// Knob face.
inline const Colour bezelTop { 0xff4b4e58 };
inline const Colour bezelBottom { 0xff1c1d22 };
inline const Colour grooveTop { 0xff101114 };
inline const Colour grooveBottom { 0xff1b1c21 };
inline const Colour capSideTop { 0xff5c5f6a };
inline const Colour capSideBottom { 0xff202126 };
inline const Colour capTop { 0xff464953 };
inline const Colour capBottom { 0xff2f3138 };
} // namespace Artwork::Style
