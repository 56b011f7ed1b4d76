#pragma once

// Every colour the product draws with that is its own (the framework's named colours, such as
// black, white and darkgrey, are written as such where they are used), and the colours its raster
// pictures are drawn in by tools/artgen: one table, so a colour shared by the sections, the widget
// kit, the preset controls and the art cannot drift apart. ARGB values; plain constants, safe
// anywhere.

#include <juce_graphics/juce_graphics.h>

namespace Palette
{
using juce::Colour;

// One accent per section. The master's gold is also the editor's own: the power switch, the level
// bars, the fader thumbs and the graph's dry curve.
inline const Colour delayAccent { 0xffc9782d };
inline const Colour reverbAccent { 0xff2dc9bf };
inline const Colour filterAccent { 0xffc92d2d };
inline const Colour duckerAccent { 0xffc92dc2 };
inline const Colour distortionAccent { 0xff8adc22 };
inline const Colour masterAccent { 0xffc9b92d };

// The slate of the level columns, the link button's disc, the popup menus, the preset box's text
// and the preset bar's icons.
inline const Colour slate { 0xff373942 };
// The body of a power-glyph switch while it is off.
inline const Colour switchBody { 0xff3a3d47 };
// The plate under the feedback-link and dry-lock buttons.
inline const Colour plate { 0xff292b32 };
// A round button's dot while it is off and hovered.
inline const Colour roundDotHovered { 0xff2d2d2d };
// The right end of the link glyph's gradient; its left end is the delay's accent.
inline const Colour linkGlyphEnd { 0xff33c6ba };

// Level columns: the meter's cells and clip lights, the fader's track.
inline const Colour meterOutline { 0x26000000 };
inline const Colour meterCell { 0xff454855 };
inline const Colour meterClip { 0xffa71b1b };
inline const Colour faderTrack { 0xff222429 };

// The graph: its ground and the wet and ducker curves (strokes; the fills are the same at alpha 0x59).
inline const Colour graphGround { 0xff27282a };
inline const Colour graphWet { 0xffa34b57 };
inline const Colour graphDucker { 0xffa12c9c };

// The preset bar and browser: the box and the panel, the rows not selected, the plain drawing's
// text (without this look and feel) and the lists' scroll bar thumbs.
inline const Colour presetGround { 0xffd9d9d9 };
inline const Colour presetRowFaded { 0xb2373942 };
inline const Colour presetPlainText { 0xffc8c8c8 };
inline const Colour presetScrollThumb { 0xffababab };

// The raster pictures (tools/artgen). They sit a few steps darker than the slate, so white text
// and the accents stand out. Window ground and top strip:
inline const Colour baseTop { 0xff1d1e23 };
inline const Colour baseBottom { 0xff18191d };
inline const Colour stripTop { 0xff25272d };
inline const Colour stripBottom { 0xff1e1f24 };
inline const Colour wellColour { 0xff111215 };
// Section panels:
inline const Colour panelTop { 0xff2c2e35 };
inline const Colour panelBottom { 0xff26282e };
inline const Colour titleTop { 0xff33353d };
inline const Colour titleBottom { 0xff2e3037 };
inline const Colour panelOutline { 0xe00c0d10 };
// Combo face:
inline const Colour fieldTop { 0xff17181c };
inline const Colour fieldBottom { 0xff22242a };
inline const Colour chevronColour { 0xff9a9eab };
// Round button:
inline const Colour rimTop { 0xff62656f };
inline const Colour rimBottom { 0xff1f2025 };
inline const Colour seatTop { 0xff0b0b0d };
inline const Colour seatBottom { 0xff2a2c32 };
inline const Colour dotUnder { 0xff101114 };
// Knob face:
inline const Colour bezelTop { 0xff4b4e58 };
inline const Colour bezelBottom { 0xff1c1d22 };
inline const Colour grooveTop { 0xff101114 };
inline const Colour grooveBottom { 0xff1b1c21 };
inline const Colour capSideTop { 0xff5c5f6a };
inline const Colour capSideBottom { 0xff202126 };
inline const Colour capTop { 0xff464953 };
inline const Colour capBottom { 0xff2f3138 };
// The generator's preview sheet: its ground and the checkerboard under the pictures.
inline const Colour sheetGround { 0xff202020 };
inline const Colour checkerDark { 0xff3c3c3c };
inline const Colour checkerLight { 0xff4a4a4a };
} // namespace Palette
