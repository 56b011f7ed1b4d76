#include "EditorLayout.h"

#include "LayoutMath.h"

namespace EditorLayout
{
using namespace LayoutMath;

Content content (int W, int H) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Content c;

    // Main area.
    c.topH = std::min (H, mulF (H, 0.12345f));
    c.restH = H - c.topH;
    c.leftW = std::min (W, mulF (W, 0.052f));
    c.rightW = std::min (W - c.leftW, mulF (W - c.leftW, 0.052f));
    c.midW = W - c.leftW - c.rightW;
    c.graphH = std::min (c.restH, mulF (c.restH, 0.28793f));
    c.sectionsH = std::min (c.restH - c.graphH, mulD (c.restH - c.graphH, 0.8));
    c.bottomH = c.restH - c.graphH - c.sectionsH;

    const int rowW = nonNegative (c.midW - 7);
    const int colW = mulD (rowW, 0.25);
    const int c1 = std::min (rowW, colW);
    const int c2 = std::min (rowW - c1, colW);
    const int c3 = std::min (rowW - c1 - c2, colW);
    const int c4 = rowW - c1 - c2 - c3;
    const int bottomW = nonNegative (c.midW - 6);
    const int distW = std::min (bottomW, (int) ((float) mulF (bottomW, 0.25f) * 2.5f));
    const int masterW = bottomW - distW;

    // Top strip.
    const int topH = c.topH;
    const int powerW = std::min (W, mulF (W, 0.058f));
    const int logoW = std::min (W - powerW, mulF (W - powerW, 0.315f));
    const int rest = W - powerW - logoW;
    const int presetW = std::min (rest, mulF (rest, 0.75f));
    const int rest2 = rest - presetW;
    const int companyW = std::min (rest2, mulF (rest2, 0.65f));
    const int presetX = powerW + logoW + 23;
    const int vInset = mulF (topH, 0.37f);
    const int powerInset = mulF (topH, 0.25f);
    const int comboH = nonNegative (topH - 2 * vInset);
    const int arrowW = mulF (presetW, 0.05f);
    const int btnInset = mulF (vInset, 0.1f);
    const int btnH = nonNegative (comboH - 2 * btnInset);
    const int prevW = std::min (presetW, arrowW);
    const int nextW = std::min (presetW - prevW, arrowW);
    const int middleW = presetW - prevW - nextW;
    const int saveW = std::min (middleW, arrowW);

    // The link button between the Delay and Reverb sections.
    const int S = nonNegative (c.sectionsH - 14) + 6;
    const int T = nonNegative (S - mulD (S, 0.1125));
    const int X = T / 3;
    const int Q = mulD (X, 0.25);
    const int R = nonNegative (rowW - 2 * colW);
    const int V = (int) ((double) (R / 10) * 4.5);

    using Rect = juce::Rectangle<int>;
    const int leftW = c.leftW, restH = c.restH, graphH = c.graphH, sectionsH = c.sectionsH;

    c.topBar = Rect (0, 0, W, topH);
    c.powerButton = Rect (0, powerInset, powerW, nonNegative (topH - 2 * powerInset));
    c.presetCombo = Rect (presetX, vInset, presetW, comboH);
    c.presetWindow = Rect (presetX, 68, presetW, 300);
    c.windowCloser = Rect (0, 0, W, H);
    c.previousPresetButton = Rect (presetX + btnInset, vInset + btnInset, nonNegative (prevW - 2 * btnInset), btnH);
    c.nextPresetButton = Rect (presetX + btnInset + presetW - nextW, vInset + btnInset, nonNegative (nextW - 2 * btnInset), btnH);
    c.savePresetButton = Rect (presetX + prevW + middleW - saveW, vInset + btnInset, saveW, btnH);
    const int nameGap = 8;
    const int nameLeft = c.previousPresetButton.getRight() + nameGap;
    c.presetName = Rect (nameLeft, c.presetCombo.getY(), nonNegative (c.savePresetButton.getX() - nameGap - nameLeft), comboH);
    c.inputColumn = Rect (10, topH + 15, nonNegative (leftW - 14), nonNegative (restH - 25));
    c.outputColumn = Rect (W - c.rightW + 2, topH + 15, nonNegative (c.rightW - 12), nonNegative (restH - 25));
    c.graphSection = Rect (leftW + 4, topH + 12, nonNegative (c.midW - 14), nonNegative (graphH - 8) + 2);

    const int rowY = topH + graphH + 18;
    const int rowH = nonNegative (sectionsH - 16);
    c.delaySection = Rect (leftW + 4, rowY, nonNegative (c1 - 8), rowH);
    c.reverbSection = Rect (leftW + c1 + 5, rowY, nonNegative (c2 - 9), rowH);
    c.filterSection = Rect (leftW + c1 + c2 + 6, rowY, nonNegative (c3 - 10), rowH);
    c.duckerSection = Rect (leftW + c1 + c2 + c3 + 7, rowY, nonNegative (c4 - 11), rowH);

    const int bottomY = topH + graphH + sectionsH + 12;
    const int bottomRowH = nonNegative (c.bottomH - 22);
    c.distortionSection = Rect (leftW + 4, bottomY, nonNegative (distW - 2), bottomRowH);
    c.masterSection = Rect (leftW + distW + 10, bottomY, nonNegative (masterW - 14), bottomRowH);

    c.parallelLinkButton =
        Rect (leftW + V + 14, topH + graphH + nonNegative (sectionsH - 14) + 29 - X + Q, nonNegative (R - 2 * V - 28), nonNegative (X - 2 * Q - 28));

    c.companyLogo = Rect (powerW + logoW + presetW + 45, 0, companyW, topH);
    c.pluginLogo = Rect (powerW, 0, logoW, topH);
    c.pluginSubLogo = Rect (c.pluginLogo.getX() + 250, c.pluginLogo.getY() + vInset, nonNegative (c.pluginLogo.getWidth() / 2),
                            nonNegative (c.pluginLogo.getHeight() - 2 * vInset));
    return c;
}
} // namespace EditorLayout
