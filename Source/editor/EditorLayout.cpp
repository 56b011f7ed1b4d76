#include "EditorLayout.h"

#include "LayoutMath.h"

namespace EditorLayout
{
using namespace LayoutMath;
using Rect = juce::Rectangle<int>;

namespace
{
// The top strip's columns, left to right: the power switch, the product logo, the preset bar and
// the maker's logo; the preset bar's left edge and the strip's vertical inset.
struct StripColumns
{
    int powerW = 0, logoW = 0, presetW = 0, companyW = 0, presetX = 0, vInset = 0;
};

StripColumns stripColumns (int W, int topH) noexcept
{
    StripColumns s;
    s.powerW = std::min (W, mulF (W, 0.058f));
    s.logoW = std::min (W - s.powerW, mulF (W - s.powerW, 0.315f));
    const int rest = W - s.powerW - s.logoW;
    s.presetW = std::min (rest, mulF (rest, 0.75f));
    const int rest2 = rest - s.presetW;
    s.companyW = std::min (rest2, mulF (rest2, 0.65f));
    s.presetX = s.powerW + s.logoW + 23;
    s.vInset = mulF (topH, 0.37f);
    return s;
}

// The row of the four column sections: its width, the width of a quarter, and the four columns
// taken from the left (the last one takes what is left).
struct SectionColumns
{
    int rowW = 0, colW = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
};

SectionColumns sectionColumns (const Content& c) noexcept
{
    SectionColumns s;
    s.rowW = nonNegative (c.midW - 7);
    s.colW = mulD (s.rowW, 0.25);
    s.c1 = std::min (s.rowW, s.colW);
    s.c2 = std::min (s.rowW - s.c1, s.colW);
    s.c3 = std::min (s.rowW - s.c1 - s.c2, s.colW);
    s.c4 = s.rowW - s.c1 - s.c2 - s.c3;
    return s;
}

// The rows (top strip, graph, sections, bottom row) and the columns (IN, the middle, OUT).
void mainArea (Content& c, int W, int H) noexcept
{
    c.topH = std::min (H, mulF (H, 0.12345f));
    c.restH = H - c.topH;
    c.leftW = std::min (W, mulF (W, 0.052f));
    c.rightW = std::min (W - c.leftW, mulF (W - c.leftW, 0.052f));
    c.midW = W - c.leftW - c.rightW;
    c.graphH = std::min (c.restH, mulF (c.restH, 0.28793f));
    c.sectionsH = std::min (c.restH - c.graphH, mulD (c.restH - c.graphH, 0.8));
    c.bottomH = c.restH - c.graphH - c.sectionsH;
}

// The power switch, the preset box with its browser and the window-wide click catcher, the three
// preset buttons laid over the box, and the part of the box the preset's name is written in.
void topStrip (Content& c, int W, int H, const StripColumns& s) noexcept
{
    const int topH = c.topH;
    const int powerInset = mulF (topH, 0.25f);
    const int comboH = nonNegative (topH - 2 * s.vInset);
    const int arrowW = mulF (s.presetW, 0.05f);
    const int btnInset = mulF (s.vInset, 0.1f);
    const int btnH = nonNegative (comboH - 2 * btnInset);
    const int prevW = std::min (s.presetW, arrowW);
    const int nextW = std::min (s.presetW - prevW, arrowW);
    const int middleW = s.presetW - prevW - nextW;
    const int saveW = std::min (middleW, arrowW);
    const int btnY = s.vInset + btnInset;

    c.topBar = Rect (0, 0, W, topH);
    c.powerButton = Rect (0, powerInset, s.powerW, nonNegative (topH - 2 * powerInset));
    c.presetCombo = Rect (s.presetX, s.vInset, s.presetW, comboH);
    c.presetWindow = Rect (s.presetX, 68, s.presetW, 300);
    c.windowCloser = Rect (0, 0, W, H);
    c.previousPresetButton = Rect (s.presetX + btnInset, btnY, nonNegative (prevW - 2 * btnInset), btnH);
    c.nextPresetButton = Rect (s.presetX + btnInset + s.presetW - nextW, btnY, nonNegative (nextW - 2 * btnInset), btnH);
    c.savePresetButton = Rect (s.presetX + prevW + middleW - saveW, btnY, saveW, btnH);

    const int nameGap = 8;
    const int nameLeft = c.previousPresetButton.getRight() + nameGap;
    c.presetName = Rect (nameLeft, c.presetCombo.getY(), nonNegative (c.savePresetButton.getX() - nameGap - nameLeft), comboH);
}

// The product logo with its emblem, whose place follows from the logo's, and the maker's logo.
void logos (Content& c, const StripColumns& s) noexcept
{
    c.companyLogo = Rect (s.powerW + s.logoW + s.presetW + 45, 0, s.companyW, c.topH);
    c.pluginLogo = Rect (s.powerW, 0, s.logoW, c.topH);
    c.pluginSubLogo = Rect (c.pluginLogo.getX() + 250, c.pluginLogo.getY() + s.vInset, nonNegative (c.pluginLogo.getWidth() / 2),
                            nonNegative (c.pluginLogo.getHeight() - 2 * s.vInset));
}

// The IN and OUT columns at both sides and the graph between them.
void columnsAndGraph (Content& c, int W) noexcept
{
    c.inputColumn = Rect (10, c.topH + 15, nonNegative (c.leftW - 14), nonNegative (c.restH - 25));
    c.outputColumn = Rect (W - c.rightW + 2, c.topH + 15, nonNegative (c.rightW - 12), nonNegative (c.restH - 25));
    c.graphSection = Rect (c.leftW + 4, c.topH + 12, nonNegative (c.midW - 14), nonNegative (c.graphH - 8) + 2);
}

// Delay, Reverb, Filter and Ducker, with gaps of 9, 10 and 11 between them.
void sectionRow (Content& c, const SectionColumns& s) noexcept
{
    const int y = c.topH + c.graphH + 18;
    const int h = nonNegative (c.sectionsH - 16);
    c.delaySection = Rect (c.leftW + 4, y, nonNegative (s.c1 - 8), h);
    c.reverbSection = Rect (c.leftW + s.c1 + 5, y, nonNegative (s.c2 - 9), h);
    c.filterSection = Rect (c.leftW + s.c1 + s.c2 + 6, y, nonNegative (s.c3 - 10), h);
    c.duckerSection = Rect (c.leftW + s.c1 + s.c2 + s.c3 + 7, y, nonNegative (s.c4 - 11), h);
}

// Distortion over two and a half quarters of the bottom row, Master over the rest.
void bottomRow (Content& c) noexcept
{
    const int bottomW = nonNegative (c.midW - 6);
    const int distW = std::min (bottomW, mulF (mulF (bottomW, 0.25f), 2.5f));
    const int masterW = bottomW - distW;
    const int y = c.topH + c.graphH + c.sectionsH + 12;
    const int h = nonNegative (c.bottomH - 22);
    c.distortionSection = Rect (c.leftW + 4, y, nonNegative (distW - 2), h);
    c.masterSection = Rect (c.leftW + distW + 10, y, nonNegative (masterW - 14), h);
}

// The serial/parallel button, on the seam between the Delay and Reverb sections, in their lower part.
void parallelLink (Content& c, const SectionColumns& s) noexcept
{
    const int S = nonNegative (c.sectionsH - 14) + 6;
    const int T = nonNegative (S - mulD (S, 0.1125));
    const int X = T / 3;
    const int Q = mulD (X, 0.25);
    const int R = nonNegative (s.rowW - 2 * s.colW);
    const int V = mulD (R / 10, 4.5);
    c.parallelLinkButton = Rect (c.leftW + V + 14, c.topH + c.graphH + nonNegative (c.sectionsH - 14) + 29 - X + Q, nonNegative (R - 2 * V - 28),
                                 nonNegative (X - 2 * Q - 28));
}
} // namespace

Content content (int W, int H) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Content c;
    mainArea (c, W, H);
    const auto strip = stripColumns (W, c.topH);
    topStrip (c, W, H, strip);
    logos (c, strip);
    columnsAndGraph (c, W);
    const auto columns = sectionColumns (c);
    sectionRow (c, columns);
    bottomRow (c);
    parallelLink (c, columns);
    return c;
}
} // namespace EditorLayout
