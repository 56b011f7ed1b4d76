// The graph on queues filled by hand (1111 columns at its built width): where a bar position lands,
// how entries fold into a column, the per-tick budget, what each tick takes from the four queues and
// asks to repaint, hostile queue contents, degenerate sizes, and what paint draws.
#include "editor/EditorTestSupport.h"
#include "editor/HalvexTovrinGraphSecComponent.h"
#include "processor/PluginProcessor.h"
#include "support/RepaintRecorder.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace editortest;

using Graph = HalvexTovrinGraphSecComponent;
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();
constexpr float infF = std::numeric_limits<float>::infinity();

// A graph at its built size in a parent that can disable it, with the effect prepared at 48 kHz;
// the timer is stopped and the tests tick it at times of their choosing.
struct Rig
{
    explicit Rig (int width = 1110, int height = 198) : graph (*plugin.processor)
    {
        plugin.processor->prepareToPlay (48000.0, 512);
        parent.setBounds (0, 0, std::max (width, 1), std::max (height, 1));
        parent.addAndMakeVisible (graph);
        graph.setBounds (0, 0, width, height);
        graph.stopTimer();
        window = &RepaintRecorder::attachTo (parent);
    }

    KalvoEffect& fx() { return plugin.processor->effect; }

    // One sample as the audio thread pushes it: the phase first, then the three values.
    void push (double phase, float dry = 0.0f, float wet = 0.0f, float ducker = 0.0f)
    {
        fx().barPhaseFifo.push (phase);
        fx().duckerGainFifo.push (ducker);
        fx().dryLevelFifo.push (dry);
        fx().wetLevelFifo.push (wet);
    }

    // Samples of one value each at the column positions from..to.
    void pushColumns (int from, int to, float dry = 0.5f)
    {
        for (int k = from; k <= to; ++k)
            push ((double) k / 1110.0, dry);
    }

    std::array<int, 4> ready()
    {
        return { fx().barPhaseFifo.getNumReady(), fx().dryLevelFifo.getNumReady(), fx().wetLevelFifo.getNumReady(),
                 fx().duckerGainFifo.getNumReady() };
    }

    // A tick 33 ms after the previous one; returns the areas it asked to repaint.
    juce::RectangleList<int> tick (double elapsedMs = 33.0)
    {
        window->clear();
        now += elapsedMs;
        graph.tick (now);
        return window->areas;
    }

    Plugin plugin;
    juce::Component parent;
    Graph graph;
    RepaintRecorder* window = nullptr;
    double now = 1.0e6;
};

juce::RectangleList<int> strips (std::initializer_list<juce::Rectangle<int>> rects)
{
    juce::RectangleList<int> list;
    for (auto r : rects)
        list.add (r);
    return list;
}

TEST (GraphSection, BarPositionToColumn)
{
    struct Case
    {
        double phase;
        int n, column;
    };
    const Case cases[] = {
        { 0.0, 1111, 0 },      { 0.5, 1111, 555 }, { 1.0, 1111, 1110 }, { -0.25, 1111, 833 }, { 0.75, 1111, 833 }, { 0.9999, 1111, 1110 },
        { 1.0e-9, 1111, 0 },   { -1.0, 1111, 0 },  { -3.5, 1111, 555 }, { 1.25, 1111, 278 },  { 2.0, 1111, 0 },    { 1.0e300, 1111, 0 },
        { -1.0e300, 1111, 0 }, { nanD, 1111, -1 }, { infD, 1111, -1 },  { -infD, 1111, -1 },  { 0.5, 2, 1 },       { 0.49, 2, 0 },
        { 0.7, 1, 0 },         { nanD, 1, -1 },    { 0.3, 0, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Graph::columnForPhase (c.phase, c.n), c.column) << c.phase << " of " << c.n;

    // The same through the queues: each position's marker lands in its column.
    Rig rig;
    const double phases[] = { 0.0, 0.5, 1.0, -0.25, 1.25 };
    const int columns[] = { 0, 555, 1110, 833, 278 };
    for (size_t i = 0; i < std::size (phases); ++i)
        rig.push (phases[i], 0.1f * (float) (i + 1));
    rig.tick();
    for (size_t i = 0; i < std::size (phases); ++i)
        EXPECT_FLOAT_EQ (rig.graph.dryColumns[(size_t) columns[i]].getEnd(), 0.1f * (float) (i + 1)) << phases[i];
}

TEST (GraphSection, EntriesFoldIntoTheirColumnAndAColumnIsClearedOnEntry)
{
    Rig rig;
    ASSERT_EQ (rig.graph.dryColumns.size(), 1111u);
    auto& g = rig.graph;
    const double at555 = 0.5;

    // One pass through column 555: the bands always hold 0, the ducker keeps its minimum.
    rig.push (at555, 0.8f, -0.3f, -6.0f);
    rig.push (at555, 0.2f, -0.1f, -3.0f);
    rig.push (at555, -0.2f, 0.4f, -9.0f);
    rig.push (at555, 0.1f, 0.1f, -1.0f);
    rig.tick();
    EXPECT_EQ (g.currentColumn, 555);
    EXPECT_EQ (g.dryColumns[555], juce::Range<float> (-0.2f, 0.8f));
    EXPECT_EQ (g.wetColumns[555], juce::Range<float> (-0.3f, 0.4f));
    EXPECT_EQ (g.duckerColumns[555], -9.0f);

    // Positive values only: the band still reaches down to 0; a ducker above 0 dB stays at 0.
    rig.push (556.0 / 1110.0, 0.3f, 0.6f, 2.0f);
    rig.tick();
    EXPECT_EQ (g.dryColumns[556], juce::Range<float> (0.0f, 0.3f));
    EXPECT_EQ (g.wetColumns[556], juce::Range<float> (0.0f, 0.6f));
    EXPECT_EQ (g.duckerColumns[556], 0.0f);

    // The next pass of the bar clears column 555 when it enters it, and only then.
    rig.push (0.0, 0.05f);
    rig.tick();
    EXPECT_EQ (g.dryColumns[555], juce::Range<float> (-0.2f, 0.8f)) << "the previous bar stays until the position returns";
    rig.push (at555, 0.05f, -0.02f, -0.5f);
    rig.tick();
    EXPECT_EQ (g.dryColumns[555], juce::Range<float> (0.0f, 0.05f));
    EXPECT_EQ (g.wetColumns[555], juce::Range<float> (-0.02f, 0.0f));
    EXPECT_EQ (g.duckerColumns[555], -0.5f);
    EXPECT_EQ (g.dryColumns[556], juce::Range<float> (0.0f, 0.3f)) << "not yet reached";
}

TEST (GraphSection, BudgetFromTheElapsedTimeAndTheSampleRate)
{
    struct Case
    {
        double ms, rate;
        int budget;
    };
    const Case cases[] = {
        { 33.0, 48000.0, 1583 },
        { 33.0, 44100.0, 1455 },
        { 33.0, 96000.0, 3167 },
        { 33.0, 192000.0, 6335 },
        { 1.0, 48000.0, 48 },
        { 0.0, 48000.0, 0 },
        { -33.0, 48000.0, 0 },
        { 33.0, 0.0, 0 },
        { nanD, 48000.0, 0 },
        { 33.0, nanD, 0 },
        { 1.0e12, 48000.0, std::numeric_limits<int>::max() },
        { infD, 48000.0, std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Graph::entryBudget (c.ms, c.rate), c.budget) << c.ms << " ms at " << c.rate;

    // A tick takes exactly its budget from each queue and leaves the rest for the next.
    Rig rig;
    for (int i = 0; i < 5000; ++i)
        rig.push ((double) (i % 1000) / 1000.0, 0.1f);
    rig.tick (1.0e6); // a first tick long after the last one takes everything queued
    EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 }));
    for (int i = 0; i < 5000; ++i)
        rig.push ((double) (i % 1000) / 1000.0, 0.1f);
    rig.tick (33.0);
    EXPECT_EQ (rig.ready(), (std::array<int, 4> { 5000 - 1583, 5000 - 1583, 5000 - 1583, 5000 - 1583 }));
    rig.tick (33.0);
    EXPECT_EQ (rig.ready(), (std::array<int, 4> { 5000 - 2 * 1583, 5000 - 2 * 1583, 5000 - 2 * 1583, 5000 - 2 * 1583 }));
}

TEST (GraphSection, WithoutAudioOrWithSilenceNothingIsRepainted)
{
    Rig rig;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (rig.tick().isEmpty()) << "tick " << i;
    EXPECT_EQ (rig.graph.currentColumn, -1);
    EXPECT_EQ (rig.window->requests, 0);

    // After audio, a stopped transport: the queues stay empty and the ticks repaint nothing.
    rig.pushColumns (10, 20);
    EXPECT_FALSE (rig.tick().isEmpty());
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (rig.tick().isEmpty()) << "tick " << i;

    // A host streaming silence while its transport stands still: a tick's worth of zeros at one
    // position, tick after tick. Their column already shows zeros: nothing moves, nothing is
    // repainted, though everything is taken.
    for (int t = 0; t < 10; ++t)
    {
        for (int i = 0; i < Graph::entryBudget (33.0, 48000.0); ++i)
            rig.push (0.5);
        EXPECT_TRUE (rig.tick().isEmpty()) << "tick " << t;
        EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 }));
    }
    EXPECT_EQ (rig.graph.currentColumn, 555);
    EXPECT_EQ (rig.window->requests, 0);
}

TEST (GraphSection, RepaintsOnlyTheColumnsWhosePixelsChange)
{
    Rig rig;
    const int m = Graph::repaintMargin;
    // x of column k: k / 1110 x 1110, truncated.
    auto xOf = [] (int k) { return (int) Graph::columnX (k, 1111, 1110.0f); };
    auto strip = [&] (int from, int to) { return juce::Rectangle<int>::leftTopRightBottom (std::max (0, xOf (from) - m), 0, xOf (to) + m, 198); };

    rig.pushColumns (100, 140);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (100, 140) })));
    rig.pushColumns (141, 180);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (141, 180) }))) << "not the columns before";

    // The same bar again (each column cleared on entry and filled alike): nothing moves.
    rig.pushColumns (100, 180);
    EXPECT_TRUE (rig.tick().isEmpty());

    // One column widened: its neighbourhood only. A change smaller than a pixel step moves no
    // pixel; one of a hundredth of a value does.
    rig.push (180.0 / 1110.0, 0.7f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (180, 180) })));
    rig.push (180.0 / 1110.0, 0.7f + 1.0e-7f);
    EXPECT_TRUE (rig.tick().isEmpty());
    rig.push (181.0 / 1110.0, 0.5f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (181, 181) })));
    rig.push (181.0 / 1110.0, 0.5f);
    EXPECT_TRUE (rig.tick().isEmpty()) << "181 holds 0..0.5 already";
    rig.push (181.0 / 1110.0, 0.51f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (181, 181) })));

    // Changes further apart than two margins get strips of their own; nearer ones share one.
    rig.push (300.0 / 1110.0, -0.3f);
    rig.push (309.0 / 1110.0, -0.3f);
    rig.push (600.0 / 1110.0, 0.0f, 0.0f, -30.0f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (300, 309), strip (600, 600) })));

    // The bar wraps: the start of the new pass.
    rig.pushColumns (1090, 1110, 0.2f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (1090, 1110).getIntersection ({ 0, 0, 1110, 198 }) })));
    rig.pushColumns (0, 30, 0.2f);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ strip (0, 30) })));
}

TEST (GraphSection, DisabledItDimsAtOnceAndTakesNothingThenRepaintsWholeAndDrains)
{
    Rig rig;
    rig.pushColumns (0, 100, 0.5f);
    rig.tick();
    const double lastTick = rig.graph.lastTickMs;

    rig.parent.setEnabled (false);
    rig.pushColumns (101, 200, 0.5f);
    const auto before = rig.ready();
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ rig.graph.getLocalBounds() }))) << "dimmed at once";
    EXPECT_FALSE (rig.graph.wasEnabled);
    EXPECT_TRUE (rig.tick().isEmpty()) << "frozen: nothing more to draw";
    EXPECT_EQ (rig.ready(), before) << "nothing taken";
    EXPECT_EQ (rig.graph.lastTickMs, lastTick);

    const auto dimmed = snapshot (rig.graph);
    const auto plain = Graph::background.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    EXPECT_TRUE (near (pixel (dimmed, 600, 20), plain)) << hex (pixel (dimmed, 600, 20)) << " vs " << hex (plain);
    EXPECT_TRUE (near (pixel (dimmed, 1000, 180), plain));

    rig.parent.setEnabled (true);
    EXPECT_TRUE (areaIs (rig.tick(), strips ({ rig.graph.getLocalBounds() }))) << "whole again";
    EXPECT_TRUE (rig.graph.wasEnabled);
    EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 })) << "what gathered meanwhile is drained";
    EXPECT_EQ (rig.graph.currentColumn, 200);
    rig.pushColumns (201, 220);
    EXPECT_EQ (rig.tick().getBounds().getWidth(),
               (int) Graph::columnX (220, 1111, 1110.0f) - (int) Graph::columnX (201, 1111, 1110.0f) + 2 * Graph::repaintMargin)
        << "what changed since";
    const auto lit = snapshot (rig.graph);
    EXPECT_TRUE (near (pixel (lit, 600, 20), Graph::background)) << hex (pixel (lit, 600, 20));
}

TEST (GraphSection, HostileValuesNeverReachAPathOrLeaveTheArrays)
{
    Rig rig;
    struct Case
    {
        float in;
        float envelope, ducker;
    };
    const Case cases[] = {
        { nanF, 0.0f, 0.0f },         { infF, 2.0f, 50.0f }, { -infF, -2.0f, -200.0f }, { 1.0e30f, 2.0f, 50.0f },
        { -1.0e30f, -2.0f, -200.0f }, { 0.5f, 0.5f, 0.5f },  { -90.0f, -2.0f, -90.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Graph::envelopeValue (c.in), c.envelope) << c.in;
        EXPECT_EQ (Graph::duckerValue (c.in), c.ducker) << c.in;
    }

    // Every hostile value in its own column, through the queues, then a whole paint.
    int k = 10;
    for (const auto& c : cases)
        rig.push ((double) (k += 20) / 1110.0, c.in, c.in, c.in);
    rig.push (nanD, 0.9f, 0.9f, -50.0f); // positions without a column are dropped
    rig.push (infD, 0.9f, 0.9f, -50.0f);
    rig.push (-infD, 0.9f, 0.9f, -50.0f);
    rig.tick();
    EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ (rig.graph.currentColumn, 10 + 20 * (int) std::size (cases));
    for (size_t i = 0; i < rig.graph.dryColumns.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (rig.graph.dryColumns[i].getStart()) && std::isfinite (rig.graph.dryColumns[i].getEnd())) << i;
        ASSERT_TRUE (std::isfinite (rig.graph.wetColumns[i].getStart()) && std::isfinite (rig.graph.wetColumns[i].getEnd())) << i;
        ASSERT_TRUE (std::isfinite (rig.graph.duckerColumns[i])) << i;
        ASSERT_NE (rig.graph.dryColumns[i].getEnd(), 0.9f) << "a dropped entry was folded at " << i;
    }
    snapshot (rig.graph);
    for (const auto* path : { &rig.graph.dryPath, &rig.graph.wetPath, &rig.graph.duckerPath })
    {
        const auto b = path->getBounds();
        EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getRight()) && std::isfinite (b.getBottom()));
        EXPECT_GE (b.getY(), -198.0f);
        EXPECT_LE (b.getBottom(), 2.0f * 198.0f + 1.0f);
    }
}

TEST (GraphSection, QueuesAtDifferentFillLevelsStayInStep)
{
    // (a) A tick meets the audio thread in the middle of a sample: its phase is queued, its values
    // are not yet. The phase waits for them instead of being thrown away.
    {
        Rig rig;
        rig.pushColumns (0, 9, 0.1f);
        rig.fx().barPhaseFifo.push (10.0 / 1110.0);
        rig.tick();
        EXPECT_EQ (rig.ready(), (std::array<int, 4> { 1, 0, 0, 0 }));
        rig.fx().duckerGainFifo.push (-7.0f);
        rig.fx().dryLevelFifo.push (0.6f);
        rig.fx().wetLevelFifo.push (-0.4f);
        rig.pushColumns (11, 20, 0.2f);
        rig.tick();
        EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 }));
        EXPECT_EQ (rig.graph.dryColumns[10].getEnd(), 0.6f);
        EXPECT_EQ (rig.graph.wetColumns[10].getStart(), -0.4f);
        EXPECT_EQ (rig.graph.duckerColumns[10], -7.0f);
        for (int c = 11; c <= 20; ++c)
            EXPECT_EQ (rig.graph.dryColumns[(size_t) c].getEnd(), 0.2f) << c;
    }

    // (b) Full queues dropped a sample's phase while its values got in (the reader made room in
    // between): the values lead by one. The surplus goes, and later samples pair up again.
    for (int surplus : { 1, 3, 200 })
    {
        Rig rig;
        for (int i = 0; i < surplus; ++i)
        {
            rig.fx().duckerGainFifo.push (-99.0f);
            rig.fx().dryLevelFifo.push (0.99f);
            rig.fx().wetLevelFifo.push (0.99f);
        }
        rig.pushColumns (300, 400, 0.25f);
        rig.tick();
        EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 })) << surplus;
        for (int c = 300; c <= 400; ++c)
        {
            ASSERT_EQ (rig.graph.dryColumns[(size_t) c].getEnd(), 0.25f) << "surplus " << surplus << " column " << c;
            ASSERT_EQ (rig.graph.duckerColumns[(size_t) c], 0.0f) << "surplus " << surplus << " column " << c;
        }
        rig.pushColumns (401, 500, 0.35f);
        rig.tick();
        EXPECT_EQ (rig.graph.dryColumns[450].getEnd(), 0.35f) << surplus;
    }

    // (c) Only one value queue leads: the others are left as they are.
    {
        Rig rig;
        rig.fx().wetLevelFifo.push (0.99f);
        rig.pushColumns (0, 50, 0.3f);
        rig.tick();
        EXPECT_EQ (rig.graph.wetColumns[25].getEnd(), 0.0f);
        EXPECT_EQ (rig.graph.dryColumns[25].getEnd(), 0.3f);
    }
}

TEST (GraphSection, RandomHostileQueuesNeverMisindexOrMisalign)
{
    // Seeded: random runs of samples (some with hostile phases and values), phases or values left
    // behind, and ticks with random budgets. The graph must stay within its arrays (the sanitizers
    // watch), keep its values finite, and fold every well-formed sample with its own values.
    std::mt19937 random (20240601);
    Rig rig;
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    const double hostilePhases[] = { nanD, infD, -infD, 1.0e300, -1.0e300, 1.0, -0.0, 7.25, -2.75 };
    const float hostileValues[] = { nanF, infF, -infF, 1.0e38f, -1.0e38f };

    for (int round = 0; round < 400; ++round)
    {
        const int samples = pick (3000);
        for (int i = 0; i < samples; ++i)
        {
            const int k = pick (1111);
            // Well-formed samples carry their own column in the dry value, so a misaligned pair shows.
            const bool hostile = pick (10) == 0;
            const double phase = hostile ? hostilePhases[pick ((int) std::size (hostilePhases))] : (double) k / 1110.0;
            const float value = hostile ? hostileValues[pick ((int) std::size (hostileValues))] : (float) k / 2000.0f;
            rig.push (phase, value, -value, hostile ? value : -(float) k / 20.0f);
        }
        if (pick (8) == 0)
            rig.fx().barPhaseFifo.push ((double) pick (1111) / 1110.0); // mid-sample: values still to come
        rig.tick (pick (4) == 0 ? 1.0e6 : (double) pick (100));

        ASSERT_GE (rig.graph.currentColumn, -1);
        ASSERT_LT (rig.graph.currentColumn, 1111);
        ASSERT_EQ (rig.graph.dryColumns.size(), 1111u);
        const auto r = rig.ready();
        ASSERT_LE (r[1], r[0]) << "values never lead the phases after a tick";
        ASSERT_LE (r[0] - r[1], 1) << round;
        // A phase left mid-sample gets its values in the next round, as the audio thread would.
        if (r[0] > r[1])
        {
            rig.fx().duckerGainFifo.push (0.0f);
            rig.fx().dryLevelFifo.push (0.0f);
            rig.fx().wetLevelFifo.push (0.0f);
        }
    }
    rig.tick (1.0e6);

    // Every column whose last fold came from well-formed samples holds only its own value (or 0).
    int checked = 0;
    for (size_t c = 0; c < 1111; ++c)
    {
        const auto d = rig.graph.dryColumns[c];
        ASSERT_TRUE (std::isfinite (d.getStart()) && std::isfinite (d.getEnd())) << c;
        ASSERT_TRUE (std::isfinite (rig.graph.duckerColumns[c])) << c;
        const float own = (float) c / 2000.0f;
        if (std::abs (d.getEnd()) < 1.0f && d.getStart() == 0.0f && d.getEnd() != 0.0f)
        {
            EXPECT_EQ (d.getEnd(), own) << "column " << c << " holds another sample's value";
            ++checked;
        }
    }
    EXPECT_GT (checked, 500);
}

TEST (GraphSection, DegenerateWidthsAndHeights)
{
    for (const auto& [w, h] : { std::pair { 0, 198 }, { 1, 198 }, { 2, 1 }, { 1110, 0 }, { 0, 0 } })
    {
        Rig rig (w, h);
        const size_t n = w > 0 ? (size_t) w + 1 : 1;
        ASSERT_EQ (rig.graph.dryColumns.size(), n) << w << " x " << h;
        ASSERT_EQ (rig.graph.duckerColumns.size(), n);
        for (const double p : { 0.0, 0.5, 1.0, 0.25 })
            rig.push (p, 0.5f, -0.5f, -20.0f);
        rig.tick();
        EXPECT_EQ (rig.ready(), (std::array<int, 4> { 0, 0, 0, 0 })) << w << " x " << h;
        EXPECT_EQ (rig.graph.currentColumn, Graph::columnForPhase (0.25, (int) n));
        EXPECT_TRUE (rig.window->areas.getBounds().getWidth() >= 0);

        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        rig.graph.paint (g);
        rig.graph.paintColumns (g, -5, 1000000);
        for (const auto* path : { &rig.graph.dryPath, &rig.graph.duckerPath })
        {
            const auto b = path->getBounds();
            EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getRight()) && std::isfinite (b.getY())) << w << " x " << h;
        }
    }
    // Width 0 starts no timer; the first real width does.
    Plugin plugin;
    Graph graph (*plugin.processor);
    graph.setSize (0, 198);
    EXPECT_FALSE (graph.isTimerRunning());
    graph.setSize (1110, 198);
    EXPECT_TRUE (graph.isTimerRunning());
    EXPECT_EQ (graph.getTimerInterval(), 33);
    EXPECT_TRUE (graph.isOpaque());
}

// Fills a bar with envelopes and four ducker dips, as music would.
void fillBar (Rig& rig)
{
    for (int k = 0; k <= 1110; ++k)
    {
        const double p = (double) k / 1110.0;
        const double since = std::fmod (p * 8.0, 1.0);
        const auto dry = (float) (0.8 * std::exp (-since * 4.0));
        const auto wet = (float) (0.3 * std::exp (-std::fmod (p * 8.0 + 0.3, 1.0) * 2.0));
        const auto duck = (float) (-40.0 * std::exp (-std::fmod (p * 4.0, 1.0) * 12.0));
        for (int s = 0; s < 3; ++s)
            rig.push (p, s == 1 ? -dry * 0.7f : dry, s == 2 ? -wet : wet * 0.5f, duck);
    }
    rig.tick (1.0e6);
}

TEST (GraphSection, PaintingAStripDrawsWhatTheWholeCurvesDrawThere)
{
    // paint builds the curves over the columns near the painted area only, one run of it at a time
    // (the area is two strips at both ends when the bar wraps); the literal drawing builds them over
    // all columns. Under the same clip both give the same pixels; where the area is several runs,
    // the rasteriser's edges at the runs' bounds may differ by a level or two, never more.
    Rig rig;
    fillBar (rig);
    using R = juce::Rectangle<int>;
    const std::vector<std::vector<R>> areas = {
        { R (0, 0, 10, 198) },
        { R (100, 0, 40, 198) },
        { R (277, 0, 3, 198) },
        { R (500, 0, 1, 198) },
        { R (1100, 0, 10, 198) },
        { R (830, 50, 12, 60) },
        { R (0, 0, 1110, 198) },
        { R (1085, 0, 25, 198), R (0, 0, 20, 198) },
        { R (200, 0, 31, 198), R (263, 0, 30, 198), R (700, 10, 5, 20) },
    };
    for (const auto& rects : areas)
    {
        juce::RectangleList<int> area;
        for (const auto& r : rects)
            area.add (r);
        juce::Image literal (juce::Image::ARGB, 1110, 198, true), windowed (juce::Image::ARGB, 1110, 198, true);
        {
            juce::Graphics g (literal);
            g.reduceClipRegion (area);
            rig.graph.paintColumns (g, 0, 1110);
        }
        {
            juce::Graphics g (windowed);
            g.reduceClipRegion (area);
            rig.graph.paint (g);
        }
        // The curves of the last run painted span that run and its margins, not the whole width.
        EXPECT_LE (rig.graph.dryPath.getBounds().getWidth(), (float) (rects.back().getWidth() + 2 * Graph::runProbeWidth + 2 * Graph::pathMargin + 2))
            << RepaintRecorder::describe (area);
        int differing = 0, unpainted = 0;
        const int tolerance = rects.size() == 1 ? 0 : 2;
        for (int y = 0; y < 198; ++y)
            for (int x = 0; x < 1110; ++x)
            {
                differing += near (literal.getPixelAt (x, y), windowed.getPixelAt (x, y), tolerance) ? 0 : 1;
                unpainted += area.containsPoint ({ x, y }) && windowed.getPixelAt (x, y).getAlpha() != 0xff ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << RepaintRecorder::describe (area);
        EXPECT_EQ (unpainted, 0) << RepaintRecorder::describe (area);
    }

    // Inside a moved or scaled window the area starts left of the graph's own origin.
    for (const auto& t :
         { juce::AffineTransform::translation (10.0f, 3.0f), juce::AffineTransform::scale (1.5f), juce::AffineTransform::scale (0.75f) })
    {
        const auto size = juce::Rectangle<float> (0.0f, 0.0f, 1110.0f, 198.0f).transformedBy (t).getSmallestIntegerContainer().expanded (12);
        juce::Image literal (juce::Image::ARGB, size.getRight(), size.getBottom(), true), windowed (literal.createCopy());
        for (auto* image : { &literal, &windowed })
        {
            juce::Graphics g (*image);
            g.addTransform (t);
            if (image == &literal)
                rig.graph.paintColumns (g, 0, 1110);
            else
                rig.graph.paint (g);
        }
        int differing = 0;
        for (int y = 0; y < literal.getHeight(); ++y)
            for (int x = 0; x < literal.getWidth(); ++x)
                differing += literal.getPixelAt (x, y) == windowed.getPixelAt (x, y) ? 0 : 1;
        EXPECT_EQ (differing, 0) << size.toString();
    }
}

TEST (GraphSection, WhatPaintDraws)
{
    Rig rig;
    // Columns 280..320: dry band -0.5..0.5. Around column 700: ducker at -100 dB. The rest: silence
    // at 0 dB.
    for (int k = 280; k <= 320; ++k)
    {
        rig.push ((double) k / 1110.0, 0.5f);
        rig.push ((double) k / 1110.0, -0.5f);
    }
    for (int k = 690; k <= 710; ++k)
        rig.push ((double) k / 1110.0, 0.0f, 0.0f, -100.0f);
    rig.push (1.0, 0.0f, 0.0f, 0.0f);
    rig.tick();
    const auto image = snapshot (rig.graph);
    const auto bg = Graph::background;

    // The dry band from y(0.5) = 49.5 to y(-0.5) = 148.5, filled, its stroke along the edges; the
    // silent wet band is the line at y(0) = 99, drawn over it.
    const auto dryFill = bg.overlaidWith (Graph::dryColour.withAlpha ((juce::uint8) 0x59));
    for (int y : { 60, 80, 120, 140 })
        EXPECT_TRUE (near (pixel (image, 300, y), dryFill)) << y << " " << hex (pixel (image, 300, y)) << " vs " << hex (dryFill);
    EXPECT_TRUE (near (pixel (image, 300, 49), Graph::dryColour, 0x80)) << hex (pixel (image, 300, 49));
    EXPECT_TRUE (near (pixel (image, 300, 40), bg)) << hex (pixel (image, 300, 40));
    EXPECT_TRUE (near (pixel (image, 300, 155), bg)) << hex (pixel (image, 300, 155));
    EXPECT_TRUE (near (pixel (image, 300, 98), Graph::wetColour, 0x60)) << hex (pixel (image, 300, 98));

    // The ducker: at -100 dB it reaches the bottom edge, filled above the curve; where it does not
    // reduce the gain nothing is filled below the top edge.
    const auto duckerFill = bg.overlaidWith (Graph::duckerColour.withAlpha ((juce::uint8) 0x59));
    EXPECT_TRUE (near (pixel (image, 700, 150), duckerFill, 3)) << hex (pixel (image, 700, 150)) << " vs " << hex (duckerFill);
    EXPECT_TRUE (near (pixel (image, 700, 196), duckerFill, 3)) << hex (pixel (image, 700, 196));
    EXPECT_TRUE (near (pixel (image, 1000, 20), bg, 3)) << hex (pixel (image, 1000, 20));
    EXPECT_TRUE (near (pixel (image, 1000, 150), bg, 3));
    EXPECT_FALSE (near (pixel (image, 1000, 0), bg, 3)) << "the 0 dB stroke along the top edge";

    // Nothing but the curves: no marks at the quarter notes.
    for (int beat = 1; beat < 4; ++beat)
    {
        const int x = juce::roundToInt (1110.0f * (float) beat / 4.0f);
        for (int y : { 20, 60, 140, 170 })
            EXPECT_TRUE (near (pixel (image, x, y), bg, 0)) << beat << " " << y << " " << hex (pixel (image, x, y));
    }
}
} // namespace
