#pragma once

// HalvexTovrinGraphSecComponent: the wide display above the sections. It shows one bar of the
// music from left to right: the band between the lowest and highest dry value and the same band
// of the wet value that fell into each pixel column, and the ducker's gain change (0 dB at the top
// edge, -100 dB at the bottom), each column placed by its position in the bar.
//
// It is the only reader of the chain's four display queues. Every 33 ms (the timer starts with the
// first resize to a width of at least 1) a tick takes at most as many entries as samples can have
// been produced since the previous tick, and exactly as many from each queue: the smallest ready
// count of the four. The audio thread pushes a sample's bar phase before its three values, so a
// value queue read before the phase queue never holds more entries than it; one that does holds
// values whose phases were dropped while the queues were full, and that surplus is thrown away, so
// the four queues stay in step for good. Each entry is folded into the column of its bar position
// (a column is cleared when the position enters it). A position that is not finite is dropped;
// one outside 0..1 is wrapped into it; values are drawn with NaN as 0 and clamped to a finite
// range just beyond the edges, so nothing outside the arrays is written and no path gets an
// infinite point.
//
// A tick repaints only the columns whose curves would move by a pixel step (PixelSteps) against
// what was last asked to be drawn, each with the strip its segments and strokes reach: a host
// streaming silence, a stopped transport and a bar that plays the same again repaint nothing.
// While the component is disabled the ticks read nothing and it is drawn dimmed; when it is enabled
// again it is repainted whole and the next ticks drain what the queues gathered. setTicking (false)
// stops the timer while the window is not on screen (the queues fill up meanwhile, as while
// disabled); the one who resumes it repaints the display whole. Message thread only. A tick
// allocates nothing; paint builds its paths only over the columns that can reach the area being
// painted.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class HalvexTovrinAudioProcessor;

class HalvexTovrinGraphSecComponent : public juce::Component, public juce::Timer
{
public:
    explicit HalvexTovrinGraphSecComponent (HalvexTovrinAudioProcessor&);
    ~HalvexTovrinGraphSecComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // One tick at `nowMs` on the framework's high-resolution millisecond counter.
    void tick (double nowMs);

    // Starts (when the component has a width) or stops the timer. Resuming takes what is on
    // screen to be the present columns: the caller repaints the display whole.
    void setTicking (bool shouldTick);

    // What paint draws, with the curves built over columns first..last only: over all columns it
    // is the whole drawing; paint passes the columns that can reach the area being painted, which
    // draws the same pixels there.
    void paintColumns (juce::Graphics&, int first, int last);

    static constexpr int timerIntervalMs = 33;
    // Pixels repainted on each side of a changed column: the segments into the neighbouring
    // columns, the 2-pixel stroke and its mitres. Changed columns closer than twice this share one
    // strip.
    static constexpr int repaintMargin = 6;
    // Pixels beyond the painted area whose columns are still put into the paths.
    static constexpr int pathMargin = 8;
    // Width of the slices in which paint looks for the separate runs of the area being painted.
    static constexpr int runProbeWidth = 32;

    // Entries a tick may take after `elapsedMs` at `sampleRate`; 0 when there is nothing to take.
    static int entryBudget (double elapsedMs, double sampleRate) noexcept;
    // Column of a bar position among `numColumns` columns; -1 for a position that is not finite.
    static int columnForPhase (double phase, int numColumns) noexcept;
    // What a dry or wet value and a ducker value are folded as: NaN as 0, clamped just off screen.
    static float envelopeValue (float v) noexcept;
    static float duckerValue (float dB) noexcept;

    // Drawing geometry: the x of column i of n, and the y of an envelope value and a ducker value.
    static float columnX (int i, int n, float width) noexcept;
    static float envelopeY (float v, float height) noexcept;
    static float duckerY (float dB, float height) noexcept;
    // The three curves over the background: each stroked (the ducker's twice as thick) and
    // filled in its colour at alpha 0x59, dry first, ducker last.
    static void drawCurves (juce::Graphics&, const juce::Path& dry, const juce::Path& wet, const juce::Path& ducker);

    // Where a column's curves pass, in pixel steps: two columns with the same steps draw the same.
    struct ColumnSteps
    {
        int dryHigh = 0, dryLow = 0, wetHigh = 0, wetLow = 0, ducker = 0;
        bool operator== (const ColumnSteps& o) const noexcept
        {
            return dryHigh == o.dryHigh && dryLow == o.dryLow && wetHigh == o.wetHigh && wetLow == o.wetLow && ducker == o.ducker;
        }
        bool operator!= (const ColumnSteps& o) const noexcept { return ! (*this == o); }
    };
    ColumnSteps stepsOf (int column) const noexcept;

    static const juce::Colour background; // "ff27282a"
    static const juce::Colour dryColour;  // strokes; the fills are the same at alpha 0x59
    static const juce::Colour wetColour;
    static const juce::Colour duckerColour;

    double lastTickMs = 0.0;
    HalvexTovrinAudioProcessor& processor;
    std::vector<juce::Range<float>> dryColumns;
    std::vector<juce::Range<float>> wetColumns;
    std::vector<float> duckerColumns;
    int currentColumn = -1;
    juce::Path dryPath;
    juce::Path wetPath;
    juce::Path duckerPath;
    bool wasEnabled = true;

private:
    // The steps of every column as last asked to be drawn.
    std::vector<ColumnSteps> shownSteps;
    bool ticking = true;

    // Takes up to `budget` entries from each queue and folds them; returns how many were folded.
    int drain (int budget) noexcept;
    // Folds one entry into its column; false when its position has no column.
    bool fold (double phase, float dry, float wet, float ducker) noexcept;
    void repaintStrip (int fromX, int toX);
    // Repaints the strips of the columns whose steps differ from what was last asked to be drawn.
    void repaintChangedColumns();
    void takeAllAsShown();
    // paint for the columns that can reach x = fromX..toX of the area being painted.
    void paintRun (juce::Graphics&, int fromX, int toX);
    // The three paths over columns first..last; over all columns they are the whole curves.
    void buildPaths (int first, int last, float width, float height);

    JUCE_DECLARE_NON_COPYABLE (HalvexTovrinGraphSecComponent)
};
