#include "SectionLayout.h"

#include "LayoutMath.h"

namespace SectionLayout
{
using namespace LayoutMath;

namespace
{
// A rectangle whose size never goes below zero.
Rect rect (int x, int y, int w, int h) noexcept { return { x, y, nonNegative (w), nonNegative (h) }; }

// A caption under a 100 x 40 selector: the selector's bounds moved down.
Rect below (Rect selector, int dy) noexcept { return selector.translated (0, dy); }

// A column section of W x H (never below zero): its title strip and rows, then what `place` puts
// into them, given the width, the title strip's height and the rows.
template <typename Layout, typename Place>
Layout column (int W, int H, Place place) noexcept
{
    W = nonNegative (W);
    Layout l;
    l.header = header (W, H);
    l.rows = rows (W, H, l.header.topH);
    place (l, W, l.header.topH, l.rows);
    return l;
}
} // namespace

Header header (int W, int H) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Header h;
    h.topH = std::min (H, mulF (H, 0.1125f));
    h.title = rect (0, 0, W, h.topH);

    const int iw = std::min (W, mulF (W, 0.1667f));
    h.activeButton = rect (5, 5, iw - 10, h.topH - 10);

    const int rw = std::min (W - iw, mulF (W, 0.1667f));
    const int lh = std::min (h.topH, mulF (h.topH, 0.35f));
    h.slotCaption = rect (W - rw, 3, rw, lh);
    const int rh = h.topH - lh;
    const int d = mulF (rw - rh, 0.5f);
    h.slotButton = rect (W - rw + d, lh, rw - 2 * d, rh);
    return h;
}

Rows rows (int W, int H, int topH) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Rows r;
    const int R = nonNegative (H - topH);
    r.t = divF (R, 3.0f);
    r.rowA = std::min (R, r.t);
    r.rowB = std::min (R - r.rowA, r.t);
    r.rowC = R - r.rowA - r.rowB;
    r.leftW = std::min (W, mulF (W, 0.5f));
    r.rightW = W - r.leftW;
    return r;
}

std::pair<Rect, Rect> knobPair (const Rows& r, int y0, int rowHeight, int offset) noexcept
{
    // The right column's width serves both knobs, so the pair is alike.
    const int d = mulF (r.rightW - (rowHeight - 40), 0.5f);
    const int y = y0 + offset;
    const int h = std::max (rowHeight, 40) - 20;
    return { rect (d, y, r.leftW - 2 * d, h), rect (r.leftW + d, y, r.rightW - 2 * d, h) };
}

Rect wideKnob (const Rows& r, int W, int topH) noexcept
{
    const int g = mulF (W - (r.rowC - 30), 0.5f);
    return rect (g, topH + r.rowA + r.rowB + 5, W - 2 * g, std::max (r.rowC, 30) - 10);
}

Delay delay (int width, int height) noexcept
{
    return column<Delay> (width, height, [] (Delay& l, int W, int topH, const Rows& r) {
        // The two unit switches share a strip at the top of row A.
        const int sub = std::min (r.rowA, divF (r.rowA, 3.0f));
        const int d1 = (int) (((float) r.rightW * 0.5f - (float) sub) * 0.5f);
        l.unitOneSwitch = rect (d1 + 5, topH + 5, r.leftW - 2 * d1 - 10, sub - 10);
        const int d2 = mulF (r.rightW - sub, 0.5f);
        l.unitTwoSwitch = rect (r.leftW + d2 + 5, topH + 5, r.rightW - 2 * d2 - 10, sub - 10);

        const int selectorY = topH + sub + (r.rowA - sub - 40) / 2 - 11;
        l.unitOneTime = rect ((r.leftW - 100) / 2, selectorY, 100, 40);
        l.unitTwoTime = rect (r.leftW + (r.rightW - 100) / 2, selectorY, 100, 40);
        l.unitOneTimeCaption = below (l.unitOneTime, 26);
        l.unitTwoTimeCaption = below (l.unitTwoTime, 26);

        // Damping, centred between the columns, between the selectors and the feedback knobs.
        const int half = mulF (W, 0.5f);
        const int e = mulF (half - (r.t - 60), 0.5f);
        l.damping = rect (mulF (W, 0.25f) + e, topH + sub + 60, half - 2 * e, std::max (r.t, 60) - 40);

        std::tie (l.unitOneFeedback, l.unitTwoFeedback) = knobPair (r, topH + r.rowA, r.rowB, 40);

        // The link between the two feedback knobs.
        const int lw = 2 * divF (W, 5.0f);
        const int ll = std::min (W, lw);
        const int m = nonNegative (W - ll - lw);
        const int le = mulF (r.rowB - m, 0.5f);
        l.feedbackLink = rect (ll + 16, topH + r.rowA + le + 46, m - 32, r.rowB - 2 * le - 32);
        l.linkPlate = plateAround (l.feedbackLink);

        l.gain = wideKnob (r, W, topH);
    });
}

Reverb reverb (int width, int height) noexcept
{
    return column<Reverb> (width, height, [] (Reverb& l, int W, int topH, const Rows& r) {
        std::tie (l.time, l.damping) = knobPair (r, topH, r.rowA, 10);
        std::tie (l.diffusion, l.size) = knobPair (r, topH + r.rowA, r.rowB, 10);
        l.gain = wideKnob (r, W, topH);

        // The selector sits centred between the two knob rows.
        const int c = (int) ((float) r.t * 0.5f + (float) topH);
        l.type = rect ((W - 100) / 2, c + (r.t - 40) / 2 + 2, 100, 40);
        l.typeCaption = below (l.type, 26);
    });
}

Filter filter (int width, int height) noexcept
{
    return column<Filter> (width, height, [] (Filter& l, int W, int topH, const Rows& r) {
        std::tie (l.hpFrequency, l.lpFrequency) = knobPair (r, topH, r.rowA, 10);
        std::tie (l.hpResonance, l.lpResonance) = knobPair (r, topH + r.rowA, r.rowB, 10);

        // Row C: the slope strip on top, the filter captions under it.
        const int slopeH = std::min (r.rowC, mulF (r.rowC, 0.5f));
        const int bottomY = topH + r.rowA + r.rowB + slopeH;
        const int q = mulF (W, 0.25f);
        const int c1 = std::min (W, q);
        const int c2 = std::min (W - c1, q);
        const int c3 = std::min (W - c1 - c2, q);
        const int c4 = std::min (W - c1 - c2 - c3, q);
        const int btnH = std::min (slopeH, mulF (slopeH, 0.5f));
        const int lblH = slopeH - btnH;
        const int yB = bottomY - btnH + 4;
        const int yL = topH + r.rowA + r.rowB + 8;

        // The buttons of a pair are pulled 8 px toward each other, their captions 7 px.
        l.hp12 = rect (8, yB, c1, btnH);
        l.hp12Caption = rect (7, yL, c1, lblH);
        l.hp24 = rect (c1 - 8, yB, c2, btnH);
        l.hp24Caption = rect (c1 - 7, yL, c2, lblH);
        l.lp12 = rect (c1 + c2 + 8, yB, c3, btnH);
        l.lp12Caption = rect (c1 + c2 + 7, yL, c3, lblH);
        l.lp24 = rect (c1 + c2 + c3 - 8, yB, c4, btnH);
        l.lp24Caption = rect (c1 + c2 + c3 - 7, yL, c4, lblH);

        l.lowCutCaption = rect (0, bottomY, r.leftW, r.rowC - slopeH);
        l.highCutCaption = rect (r.leftW, bottomY, r.rightW, r.rowC - slopeH);
    });
}

Ducker ducker (int width, int height) noexcept
{
    return column<Ducker> (width, height, [] (Ducker& l, int W, int topH, const Rows& r) {
        std::tie (l.lowCut, l.threshold) = knobPair (r, topH, r.rowA, 10);
        std::tie (l.release, l.ratio) = knobPair (r, topH + r.rowA, r.rowB, 10);
        l.mix = wideKnob (r, W, topH);
    });
}

Distortion distortion (int W, int H) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Distortion l;

    // A title column, a selector column and a knob block. The title column is a third of the
    // width less 20, never less than nothing.
    const int t = divF (W, 3.0f);
    const int tw = nonNegative (std::min (W, t - 20));
    l.title = rect (0, 0, tw, H);
    const int cw = std::min (W - tw, t);
    const int kw = W - tw - cw;

    const int iw = std::min (tw, mulF (tw, 0.1667f));
    const int e = (int) (((float) H - (float) (tw - iw) * 0.1667f) * 0.5f);
    l.activeButton = rect (5, e, iw, H - 2 * e);

    const int half = std::min (cw, mulF (cw, 0.5f));
    const int y = (H - 40) / 2;
    l.routing = rect (tw + (half - 100) / 2, y, 100, 40);
    l.type = rect (tw + half + (cw - half - 100) / 2, y, 100, 40);
    l.routingCaption = below (l.routing, 27);
    l.typeCaption = below (l.type, 27);

    const int kh = std::max (H, 20);
    const int k = divF (kw, 3.0f);
    const int d = mulF (k - (H - 20), 0.5f);
    const int c1 = std::min (kw, k);
    l.drive = rect (tw + cw + d, 0, c1 - 2 * d, kh);
    const int c2 = std::min (kw - c1, k);
    l.gain = rect (tw + cw + c1 + d, 0, c2 - 2 * d, kh);
    const int c3 = kw - c1 - c2;
    const int d3 = mulF (c3 - (H - 20), 0.5f);
    l.mix = rect (tw + cw + c1 + c2 + d3, 0, c3 - 2 * d3, kh);
    return l;
}

Master master (int W, int H) noexcept
{
    W = nonNegative (W);
    H = nonNegative (H);
    Master l;

    // A title column, a knob block of three columns (width, dry/wet, dry lock) and a button block.
    const int q = mulF (W, 0.25f);
    const int tw = std::min (W, q);
    l.title = rect (0, 0, tw, H);
    const int mw = std::min (W - tw, 2 * q);
    const int rw = W - tw - mw;

    const int kh = std::max (H, 20);
    const int k = divF (mw, 3.0f);
    const int d = (int) (((float) mw / 3.0f - (float) (H - 20)) * 0.5f);
    const int c1 = std::min (mw, k);
    l.width = rect (tw + d, 0, c1 - 2 * d, kh);
    const int c2 = std::min (mw - c1, k);
    l.mix = rect (tw + c1 + d + 7, 0, c2 - 2 * d, kh);

    const int c3 = mw - c1 - c2;
    const int e = mulF (c3 - (H - 20), 0.5f);
    l.dryLock = rect (tw + c1 + c2 + e + 19, 29, c3 - 2 * e - 38, H - 58);
    l.dryLockPlate = plateAround (l.dryLock);

    const int sw = std::min (rw, mulF (rw, 0.5f));
    const int bh = nonNegative (H - 24);
    l.wetSolo = rect (tw + mw + 2, 12, sw - 24, bh);
    l.limiter = rect (tw + mw + sw + 2, 12, rw - sw - 24, bh);

    // A caption's box is its button's grown by 12 and moved down by 27: the text falls below.
    auto caption = [] (Rect b) { return rect (b.getX() - 12, b.getY() + 15, b.getWidth() + 24, b.getHeight() + 24); };
    l.wetSoloCaption = caption (l.wetSolo);
    l.limiterCaption = caption (l.limiter);
    return l;
}

Rect plateAround (Rect b) noexcept { return rect (b.getX() - 2, b.getY() - 2, b.getWidth() + 4, b.getHeight() + 4); }
} // namespace SectionLayout
