/*
 * Turns the queued display values of the audio chain into per-column bands and draws them as three
 * curves. A timer tick drains equal numbers of entries from the four queues, folds each into the
 * column of its bar position, and asks for a repaint of the columns that visibly moved. Painting
 * then reads the same columns, run by run, and builds paths over just the part needed. The ticks
 * compare against shownSteps, which must match what was last requested for drawing, so whoever
 * resets it wholesale also needs a whole repaint. The columns are shared by ticking and painting
 * without a lock, which relies on both running on the message thread.
 */
#include "HalvexTovrinGraphSecComponent.h"

#include "../processor/PluginProcessor.h"
#include "../style/Palette.h"
#include "../widgets/PixelSteps.h"

#include <algorithm>
#include <climits>
#include <cmath>

const juce::Colour HalvexTovrinGraphSecComponent::background = Palette::graphGround;
const juce::Colour HalvexTovrinGraphSecComponent::dryColour = Palette::masterAccent;
const juce::Colour HalvexTovrinGraphSecComponent::wetColour = Palette::graphWet;
const juce::Colour HalvexTovrinGraphSecComponent::duckerColour = Palette::graphDucker;

namespace
{
// Beyond these the curves are off screen anyway: an envelope of +-2 lies half a height past the
// edges, a ducker value of +50 dB or -200 dB half a height and a whole height past them.
constexpr float envelopeLimit = 2.0f;
constexpr float duckerHigh = 50.0f, duckerLow = -200.0f;

// Only NaN becomes 0 here; an infinity passes through and is caught by the callers' clamp. NaN has
// to be replaced before that clamp, because comparisons with NaN are false and jlimit would hand
// it back unchanged.
float finiteOrZero (float v) noexcept { return std::isnan (v) ? 0.0f : v; }

// Values are moved out of the queues in chunks of this many entries, on the stack.
constexpr int chunk = 256;
} // namespace

// Each array starts with one column, so painting before the first resize still has a valid index
// 0.
HalvexTovrinGraphSecComponent::HalvexTovrinGraphSecComponent (HalvexTovrinAudioProcessor& p)
    : processor (p), dryColumns (1), wetColumns (1), duckerColumns (1, 0.0f)
{
    // Opaque promises that paint covers every pixel it is asked for; paintColumns keeps that by
    // filling the background first.
    setOpaque (true);
}

HalvexTovrinGraphSecComponent::~HalvexTovrinGraphSecComponent() { stopTimer(); }

//==============================================================================
int HalvexTovrinGraphSecComponent::entryBudget (double elapsedMs, double sampleRate) noexcept
{
    // Example: 33 ms at 48000 Hz allows about 1584 entries.
    const float seconds = (float) elapsedMs * 0.001f;
    const double n = std::floor ((double) seconds * sampleRate);
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // results.
    if (! (n > 0.0))
        return 0;
    // A double beyond the int range must not be cast. The first tick measures from lastTickMs = 0,
    // so its budget can be that large: at 48000 Hz the limit is passed once the counter stands at
    // about 12.4 hours.
    return n >= (double) INT_MAX ? INT_MAX : (int) n;
}

int HalvexTovrinGraphSecComponent::columnForPhase (double p, int numColumns) noexcept
{
    if (! std::isfinite (p) || numColumns <= 0)
        return -1;
    // Example: -0.25 gains 1 and becomes 0.75, while 2.25 loses 2 below and becomes 0.25. Exactly
    // 1.0 is left alone and lands in the last column instead of the first.
    if (p < 0.0)
        p += std::ceil (-p);
    if (p > 1.0)
        p -= std::floor (p);
    p = juce::jlimit (0.0, 1.0, p);
    // Rounds to the nearest column: with 801 columns, 0.75 gives column 600.
    return juce::jlimit (0, numColumns - 1, juce::roundToIntAccurate ((double) (numColumns - 1) * p));
}

float HalvexTovrinGraphSecComponent::envelopeValue (float v) noexcept { return juce::jlimit (-envelopeLimit, envelopeLimit, finiteOrZero (v)); }

float HalvexTovrinGraphSecComponent::duckerValue (float dB) noexcept { return juce::jlimit (duckerLow, duckerHigh, finiteOrZero (dB)); }

// With n = width + 1, as resized sets it, column i lies at pixel x = i. A single column sits at 0,
// which avoids a division by zero.
float HalvexTovrinGraphSecComponent::columnX (int i, int n, float width) noexcept { return n > 1 ? (float) i / (float) (n - 1) * width : 0.0f; }

// +1 maps to the top edge, 0 to the middle and -1 to the bottom; the clamp value +2 gives -H/2.
float HalvexTovrinGraphSecComponent::envelopeY (float v, float H) noexcept { return H - (v + 1.0f) * H / 2.0f; }

// Example: at a height of 200, -25 dB lies at y = 50.
float HalvexTovrinGraphSecComponent::duckerY (float dB, float H) noexcept { return H - (dB + 100.0f) * H / 100.0f; }

//==============================================================================
HalvexTovrinGraphSecComponent::ColumnSteps HalvexTovrinGraphSecComponent::stepsOf (int column) const noexcept
{
    // The range's end is its highest value and so the smaller y. The mapping is the one buildPaths
    // uses, so equal steps here stand for equal positions there. The index is not checked.
    const auto i = (size_t) column;
    const auto H = (float) getHeight();
    return { PixelSteps::of (envelopeY (dryColumns[i].getEnd(), H)), PixelSteps::of (envelopeY (dryColumns[i].getStart(), H)),
             PixelSteps::of (envelopeY (wetColumns[i].getEnd(), H)), PixelSteps::of (envelopeY (wetColumns[i].getStart(), H)),
             PixelSteps::of (duckerY (duckerColumns[i], H)) };
}

// Right only when the whole component is about to be repainted: a column recorded here without
// being drawn would count as unchanged and keep its old picture.
void HalvexTovrinGraphSecComponent::takeAllAsShown()
{
    shownSteps.resize (dryColumns.size());
    for (size_t i = 0; i < shownSteps.size(); ++i)
        shownSteps[i] = stepsOf ((int) i);
}

void HalvexTovrinGraphSecComponent::resized()
{
    if (getWidth() <= 0)
        return;

    // One column more than pixels, so that the curves reach both the left and the right edge.
    // Existing columns keep their index and are not rescaled. After shrinking, currentColumn may
    // lie past the end, which is harmless because it is compared but never used as an index.
    const auto n = (size_t) getWidth() + 1;
    dryColumns.resize (n);
    wetColumns.resize (n);
    duckerColumns.resize (n, 0.0f);
    // A resized component is repainted whole by the framework.
    takeAllAsShown();
    if (ticking)
        startTimer (timerIntervalMs);
}

void HalvexTovrinGraphSecComponent::setTicking (bool shouldTick)
{
    // Remembered even when the width is still 0, so that the first real resize knows whether to
    // start the timer.
    ticking = shouldTick;
    if (! ticking)
    {
        stopTimer();
        return;
    }
    takeAllAsShown();
    if (getWidth() > 0)
        startTimer (timerIntervalMs);
}

void HalvexTovrinGraphSecComponent::timerCallback() { tick (juce::Time::getMillisecondCounterHiRes()); }

void HalvexTovrinGraphSecComponent::tick (double nowMs)
{
    if (! isEnabled())
    {
        // Dimmed at once; while it stays disabled there is nothing new to draw.
        if (wasEnabled)
            repaint();
        wasEnabled = false;
        return;
    }

    // lastTickMs stands still while the component is disabled or the timer is stopped, so the
    // first tick afterwards gets a budget covering the whole pause and can work off what gathered.
    const double elapsed = nowMs - lastTickMs;
    lastTickMs = nowMs;
    const int budget = entryBudget (elapsed, processor.effect.sampleRate);
    const int folded = budget > 0 ? drain (budget) : 0;

    // Draining comes before this branch so that the steps recorded as shown include the entries
    // just folded.
    if (! wasEnabled)
    {
        // Whole again.
        repaint();
        takeAllAsShown();
        wasEnabled = true;
        return;
    }
    if (folded > 0)
        repaintChangedColumns();
}

void HalvexTovrinGraphSecComponent::repaintChangedColumns()
{
    // Without a recorded step for each column there is nothing to compare with, so everything is
    // redrawn and recorded afresh.
    const int n = (int) dryColumns.size();
    if ((int) shownSteps.size() != n)
    {
        repaint();
        takeAllAsShown();
        return;
    }

    const float W = (float) getWidth();
    auto xOf = [n, W] (int i) { return (int) columnX (i, n, W); };
    int runFrom = -1, runTo = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto now = stepsOf (i);
        auto& shown = shownSteps[(size_t) i];
        if (now == shown)
            continue;
        shown = now;
        // Example with a margin of 6: changes at x = 100 and 110 are 10 apart and share the strip
        // 94 to 116; changes at 100 and 120 are 20 apart and give 94 to 106 and 114 to 126.
        if (runFrom >= 0 && xOf (i) - xOf (runTo) > 2 * repaintMargin)
        {
            repaintStrip (xOf (runFrom) - repaintMargin, xOf (runTo) + repaintMargin);
            runFrom = -1;
        }
        if (runFrom < 0)
            runFrom = i;
        runTo = i;
    }
    // The loop closes a run only when it meets a later, distant change, so the last run is still
    // open here.
    if (runFrom >= 0)
        repaintStrip (xOf (runFrom) - repaintMargin, xOf (runTo) + repaintMargin);
}

int HalvexTovrinGraphSecComponent::drain (int budget) noexcept
{
    auto& fx = processor.effect;
    double phases[chunk];
    float dry[chunk], wet[chunk], ducker[chunk];

    // The value queues first, then the phase queue (see the header).
    int readyDry = fx.dryLevelFifo.getNumReady();
    int readyWet = fx.wetLevelFifo.getNumReady();
    int readyDucker = fx.duckerGainFifo.getNumReady();
    const int readyPhase = fx.barPhaseFifo.getNumReady();

    auto dropSurplus = [&] (KalvoEffect::DisplayFifo<float>& q, int& ready) {
        while (ready > readyPhase)
        {
            // The local dry buffer serves as scratch space for all three queues; its contents are
            // overwritten later. Example: 1300 values against 1000 phases drop 300, as 256 and
            // then 44.
            const int got = q.pop (dry, std::min (chunk, ready - readyPhase));
            if (got <= 0)
                break;
            ready -= got;
        }
    };
    dropSurplus (fx.dryLevelFifo, readyDry);
    dropSurplus (fx.wetLevelFifo, readyWet);
    dropSurplus (fx.duckerGainFifo, readyDucker);

    // What exceeds the budget stays queued for a later tick, and one empty queue holds back the
    // other three.
    int remaining = std::min ({ budget, readyPhase, readyDry, readyWet, readyDucker });
    int folded = 0;
    while (remaining > 0)
    {
        // The counts only grow while we read, so each queue gives all that is asked.
        const int want = std::min (chunk, remaining);
        // All four pops run with the same count before the minimum is taken; skipping one would
        // shift its queue against the others from then on.
        const int got = std::min ({ fx.barPhaseFifo.pop (phases, want), fx.dryLevelFifo.pop (dry, want), fx.wetLevelFifo.pop (wet, want),
                                    fx.duckerGainFifo.pop (ducker, want) });
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
            folded += fold (phases[i], dry[i], wet[i], ducker[i]) ? 1 : 0;
        remaining -= got;
    }
    return folded;
}

bool HalvexTovrinGraphSecComponent::fold (double phase, float dry, float wet, float ducker) noexcept
{
    const int k = columnForPhase (phase, (int) dryColumns.size());
    // Such an entry has still been taken from all four queues, so dropping it does not disturb
    // their pairing.
    if (k < 0)
        return false;

    const auto index = (size_t) k;
    // Entering a column wipes what the previous bar left there. Columns that the position jumps
    // over keep their old values.
    if (k != currentColumn)
    {
        dryColumns[index] = {};
        wetColumns[index] = {};
        duckerColumns[index] = 0.0f;
        currentColumn = k;
    }
    // A cleared range is 0..0, so the band always includes the zero line: 0.3 alone gives 0..0.3,
    // and a following -0.1 widens it to -0.1..0.3. The ducker likewise starts at 0 dB and keeps
    // the lowest value, so a positive one leaves no mark.
    dryColumns[index] = dryColumns[index].getUnionWith (envelopeValue (dry));
    wetColumns[index] = wetColumns[index].getUnionWith (envelopeValue (wet));
    duckerColumns[index] = std::min (duckerColumns[index], duckerValue (ducker));
    return true;
}

void HalvexTovrinGraphSecComponent::repaintStrip (int fromX, int toX)
{
    // Near the edges the margin reaches outside, for example to x = -6, and is cut back to the
    // component here.
    const auto strip = juce::Rectangle<int>::leftTopRightBottom (fromX, 0, std::max (fromX, toX), getHeight()).getIntersection (getLocalBounds());
    if (! strip.isEmpty())
        repaint (strip);
}

//==============================================================================
void HalvexTovrinGraphSecComponent::buildPaths (int first, int last, float W, float H)
{
    dryPath.clear();
    wetPath.clear();
    duckerPath.clear();

    const int n = (int) dryColumns.size();
    auto x = [n, W] (int i) { return columnX (i, n, W); };
    const auto at = [] (int i) { return (size_t) i; };

    // The bands are outlined in two passes: the upper edge from left to right here, then the lower
    // edge back from right to left, which closes into one fillable shape.
    dryPath.startNewSubPath (x (first), envelopeY (dryColumns[at (first)].getEnd(), H));
    wetPath.startNewSubPath (x (first), envelopeY (wetColumns[at (first)].getEnd(), H));
    duckerPath.startNewSubPath (x (first), duckerY (duckerColumns[at (first)], H));
    for (int i = first + 1; i <= last; ++i)
    {
        dryPath.lineTo (x (i), envelopeY (dryColumns[at (i)].getEnd(), H));
        wetPath.lineTo (x (i), envelopeY (wetColumns[at (i)].getEnd(), H));
        duckerPath.lineTo (x (i), duckerY (duckerColumns[at (i)], H));
    }

    // Everything above the ducker curve, closed beyond the edges of what is drawn.
    const float yLast = duckerY (duckerColumns[at (last)], H);
    // The closing lines lie 4 pixels outside the curve's ends and above the top, further than the
    // 2-pixel stroke reaches from its centre.
    duckerPath.lineTo (x (last) + 4.0f, yLast);
    duckerPath.lineTo (x (last) + 4.0f, -4.0f);
    duckerPath.lineTo (x (first) - 4.0f, -4.0f);
    duckerPath.lineTo (x (first) - 4.0f, duckerY (duckerColumns[at (first)], H));
    duckerPath.closeSubPath();

    for (int i = last; i >= first; --i)
    {
        dryPath.lineTo (x (i), envelopeY (dryColumns[at (i)].getStart(), H));
        wetPath.lineTo (x (i), envelopeY (wetColumns[at (i)].getStart(), H));
    }
    dryPath.closeSubPath();
    wetPath.closeSubPath();
}

void HalvexTovrinGraphSecComponent::paint (juce::Graphics& g)
{
    // The area being painted may be two strips at both ends (the bar wrapped): each run of it is
    // drawn on its own, so that neither builds the curves across the whole width.
    const auto clip = g.getClipBounds();
    bool inRun = false;
    int runStart = 0;
    for (int x = clip.getX(); x < clip.getRight(); x += runProbeWidth)
    {
        // Example: a clip 800 wide with only 0 to 10 and 790 to 800 dirty gives the runs 0 to 32
        // and 768 to 800, and the columns between are skipped.
        const bool painted = g.clipRegionIntersects ({ x, clip.getY(), std::min (runProbeWidth, clip.getRight() - x), clip.getHeight() });
        if (painted && ! inRun)
            runStart = x;
        if (! painted && inRun)
            paintRun (g, runStart, x);
        inRun = painted;
    }
    if (inRun)
        paintRun (g, runStart, clip.getRight());
}

void HalvexTovrinGraphSecComponent::paintRun (juce::Graphics& g, int fromX, int toX)
{
    // Restores the clip on return; otherwise the next run would be cut down to this one and draw
    // nothing.
    const juce::Graphics::ScopedSaveState state (g);
    const auto clip = g.getClipBounds();
    g.reduceClipRegion (fromX, clip.getY(), toX - fromX, clip.getHeight());

    // Columns further than the margin from the run cannot touch it: strokes reach at most three
    // pixels, and the closing edges of a partial path lie outside the margin.
    const int n = (int) dryColumns.size();
    const float W = (float) getWidth();
    int first = 0, last = n - 1;
    if (n > 1 && W > 0.0f)
    {
        // Rounding goes outwards on both sides. At one column per pixel, a run from 100 to 132
        // takes columns 92 to 140.
        const float perPixel = (float) (n - 1) / W;
        first = juce::jlimit (0, n - 1, (int) std::floor ((float) (fromX - pathMargin) * perPixel));
        last = juce::jlimit (first, n - 1, (int) std::ceil ((float) (toX + pathMargin) * perPixel));
    }
    paintColumns (g, first, last);
}

void HalvexTovrinGraphSecComponent::paintColumns (juce::Graphics& g, int first, int last)
{
    g.fillAll (background);

    const int n = (int) dryColumns.size();
    // Clamped again because this method is public and can be called with any bounds; the arrays
    // hold at least one column, so the limits are valid.
    first = juce::jlimit (0, n - 1, first);
    last = juce::jlimit (first, n - 1, last);
    buildPaths (first, last, (float) getWidth(), (float) getHeight());
    drawCurves (g, dryPath, wetPath, duckerPath);

    // Half-transparent black goes on last, so background and curves are dimmed alike.
    if (! isEnabled())
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void HalvexTovrinGraphSecComponent::drawCurves (juce::Graphics& g, const juce::Path& dry, const juce::Path& wet, const juce::Path& ducker)
{
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType thick (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // The fill follows the stroke in the same colour at about 35 % opacity, and later curves show
    // the earlier ones through their fill.
    const auto curve = [&g] (const juce::Path& path, juce::Colour colour, const juce::PathStrokeType& stroke) {
        g.setColour (colour);
        g.strokePath (path, stroke);
        g.setColour (colour.withAlpha ((juce::uint8) 0x59));
        g.fillPath (path);
    };
    curve (dry, dryColour, thin);
    curve (wet, wetColour, thin);
    curve (ducker, duckerColour, thick);
}
