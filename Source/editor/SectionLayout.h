#pragma once

// Where every control of the six sections sits, as pure functions of the section's size.
//
// The content always lays the sections out at fixed sizes (delay 271 x 389, reverb 270 x 389,
// filter and ducker 269 x 389, distortion 695 x 80, master 407 x 80), but every rectangle is a
// proportion of the size given, so the same numbers place the components and drive the tests.
// Products and quotients with a decimal constant are taken in single precision and truncated
// toward zero; integer halves truncate toward zero too. Every width and height is clamped at
// zero, including the distortion's title column, which the plain formula makes negative below a
// width of 60. Plain arithmetic: safe on any thread, allocates nothing.

#include <juce_graphics/juce_graphics.h>

namespace SectionLayout
{
using Rect = juce::Rectangle<int>;

// The title strip of the four column sections: the title, the on/off icon at its left and, for
// delay, reverb and ducker, a captioned round button in the slot at its right.
struct Header
{
    int topH = 0;
    Rect title, activeButton, slotCaption, slotButton;
};
Header header (int width, int height) noexcept;

// The three rows under the title strip and the two columns.
struct Rows
{
    int t = 0; // a third of the rows' height, truncated, before any clamping
    int rowA = 0, rowB = 0, rowC = 0;
    int leftW = 0, rightW = 0;
};
Rows rows (int width, int height, int topH) noexcept;

// Two knobs side by side in a row of height `rowHeight` from `y0`, `offset` below its top.
std::pair<Rect, Rect> knobPair (const Rows&, int y0, int rowHeight, int offset) noexcept;
// One knob centred across the whole width in row C.
Rect wideKnob (const Rows&, int width, int topH) noexcept;

struct Delay
{
    Header header;
    Rows rows;
    Rect unitOneSwitch, unitTwoSwitch, unitOneTime, unitTwoTime, unitOneTimeCaption, unitTwoTimeCaption;
    Rect damping, unitOneFeedback, unitTwoFeedback, feedbackLink, linkPlate, gain;
};
Delay delay (int width, int height) noexcept;

struct Reverb
{
    Header header;
    Rows rows;
    Rect time, damping, diffusion, size, gain, type, typeCaption;
};
Reverb reverb (int width, int height) noexcept;

struct Filter
{
    Header header; // the slot is not used
    Rows rows;
    Rect hpFrequency, lpFrequency, hpResonance, lpResonance;
    Rect hp12, hp24, lp12, lp24;                             // the slope buttons
    Rect hp12Caption, hp24Caption, lp12Caption, lp24Caption; // "12dB" / "24dB" over them
    Rect lowCutCaption, highCutCaption;                      // "Low-Cut" / "High-Cut"
};
Filter filter (int width, int height) noexcept;

struct Ducker
{
    Header header; // the slot holds the "Fixed" caption and button
    Rows rows;
    Rect lowCut, threshold, release, ratio, mix;
};
Ducker ducker (int width, int height) noexcept;

struct Distortion
{
    Rect title, activeButton, routing, routingCaption, type, typeCaption, drive, gain, mix;
};
Distortion distortion (int width, int height) noexcept;

struct Master
{
    Rect title, width, mix, dryLock, dryLockPlate, wetSolo, wetSoloCaption, limiter, limiterCaption;
};
Master master (int width, int height) noexcept;

// The dark plate under a button: its bounds grown by 2 on every side.
Rect plateAround (Rect button) noexcept;
} // namespace SectionLayout
