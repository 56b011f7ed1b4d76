#include "dsp/DelaySynced.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Kalvo::Delay::DelaySyncedStereoDampened;
using Kalvo::Delay::DelaySyncedUnit;

namespace
{
// The delay a unit reads at, in samples: whole samples between write and read plus the fraction.
double readDelay (const DelaySyncedUnit<5000>& u)
{
    int n = u.line.writeIndex - u.line.readIndex();
    if (n < 0)
        n += u.line.bufferLength;
    return n + u.line.fraction;
}

// Feeds one impulse (left 1, right -0.5) and returns the first `length` outputs of the left side.
std::vector<double> impulseResponse (DelaySyncedStereoDampened<5000>& d, int length, std::vector<double>* rightOut = nullptr)
{
    std::vector<double> out ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double l = i == 0 ? 1.0 : 0.0, r = i == 0 ? -0.5 : 0.0;
        d.process (l, r);
        out[(size_t) i] = l;
        if (rightOut != nullptr)
            rightOut->push_back (r);
    }
    return out;
}
} // namespace

TEST (DelaySynced, ReadPositionIsTheNoteValueAtTheTempo)
{
    struct Case
    {
        double bpm, rate;
        int code, feel;
        int whole;
        double fraction;
    };
    const Case cases[] = {
        { 120.0, 44100.0, 2, 0, 22050, 0.0 },                                      // one beat
        { 120.0, 44100.0, 3, 2, 16537, 0.5 },                                      // dotted eighth: 375 ms
        { 120.0, 44100.0, 0, 0, 88200, 0.0 },                                      // four beats: 2 s
        { 60.0, 48000.0, 1, 0, 96000, 0.0 },                                       // two beats
        { 120.0, 48000.0, 7, 0, 0, 0.0 },                                          // no such time code: 0 ms
        { 120.0, 48000.0, 2, 3, 0, 0.0 },                                          // no such feel: 0 ms
        { 120.0, 48000.0, -1, -1, 0, 0.0 },   { 0.0, 48000.0, 2, 1, 240000, 0.0 }, // tempo 0: clamped to 5000 ms, the whole line
        { 18.0, 48000.0, 2, 2, 240000, 0.0 },                                      // 5000 ms exactly
        { 17.0, 48000.0, 2, 2, 240000, 0.0 },                                      // beyond: clamped
        { 0.0, 48000.0, 9, 0, 0, 0.0 },                                            // tempo 0 with no such code stays 0 ms
    };
    for (const auto& c : cases)
    {
        DelaySyncedStereoDampened<5000> d;
        d.setTimeCode (c.code);
        d.setFeel (c.feel);
        d.setBpm (c.bpm);
        d.init (c.rate);
        for (const auto* u : { &d.left, &d.right })
        {
            // Read meets write for a delay of 0 and for one of the whole line; the line's count of
            // whole samples tells them apart.
            int n = u->line.writeIndex - u->line.readIndex();
            if (n < 0)
                n += u->line.bufferLength;
            EXPECT_EQ (n, c.whole % u->line.bufferLength) << c.bpm << " bpm code " << c.code << " feel " << c.feel;
            EXPECT_EQ (u->line.whole, c.whole) << c.bpm << " bpm code " << c.code << " feel " << c.feel;
            EXPECT_EQ (u->line.fraction, c.fraction) << c.bpm << " bpm code " << c.code << " feel " << c.feel;
        }
    }

    // One quarter beat, triplet, at 120 bpm and 44.1 kHz is 3675 samples (up to the rounding of 2/3).
    DelaySyncedStereoDampened<5000> t;
    t.setTimeCode (4);
    t.setFeel (1);
    t.init (44100.0);
    EXPECT_NEAR (readDelay (t.left), 3675.0, 1e-9);
}

TEST (DelaySynced, ZeroAndFullLineDelaysAreSilent)
{
    // A delay of 0 samples (no such note value) and one of the whole line (tempo 0) both read
    // where the next write goes: the echo is silent.
    for (double bpm : { 0.0, 120.0 })
    {
        DelaySyncedStereoDampened<5000> d;
        d.setTimeCode (bpm == 0.0 ? 2 : 9);
        d.setBpm (bpm);
        d.init (8000.0);
        d.setFeedback (0.9);
        std::vector<double> right;
        const auto left = impulseResponse (d, 8000 * 6, &right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], 0.0) << "bpm " << bpm << " sample " << i;
            ASSERT_EQ (right[i], 0.0) << "bpm " << bpm << " sample " << i;
        }
    }
}

TEST (DelaySynced, UnusableTempoKeepsThePreviousReadPosition)
{
    DelaySyncedStereoDampened<5000> d;
    d.setTimeCode (3);
    d.setFeel (1);
    d.init (48000.0);
    d.setBpm (97.0);
    for (int i = 0; i < 1234; ++i)
    {
        double l = 0.1, r = 0.1;
        d.process (l, r);
    }
    const int read = d.left.line.readIndex();
    const double fraction = d.left.line.fraction;

    for (double bpm : { -120.0, -0.0001, std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        d.setBpm (bpm);
        EXPECT_EQ (d.left.bpm, 97.0) << bpm;
        EXPECT_EQ (d.right.bpm, 97.0) << bpm;
        EXPECT_EQ (d.left.line.readIndex(), read) << bpm;
        EXPECT_EQ (d.left.line.fraction, fraction) << bpm;
    }

    // A tempo written straight into a unit still cannot move the read out of the line.
    for (double bpm : { -120.0, std::nan (""), std::numeric_limits<double>::infinity(), 1e-300, 1e300 })
    {
        d.left.bpm = bpm;
        d.left.updateReadPosition();
        EXPECT_GE (d.left.line.readIndex(), 0) << bpm;
        EXPECT_LT (d.left.line.readIndex(), d.left.line.bufferLength) << bpm;
        EXPECT_GE (d.left.line.fraction, 0.0) << bpm;
        EXPECT_LT (d.left.line.fraction, 1.0) << bpm;
    }
}

TEST (DelaySynced, FeedbackRepeatsWithAndWithoutDamping)
{
    // 120 bpm, 1/16 at 8 kHz: 1000 samples exactly. Without damping every repeat is the previous
    // one times the feedback, exactly; with damping the first echo is still the bare input and the
    // later ones lose energy through the filters on top of the feedback.
    for (bool damping : { false, true })
    {
        DelaySyncedStereoDampened<5000> d;
        d.dampingOn = damping;
        d.setTimeCode (4);
        d.init (8000.0);
        d.lowPass.setFrequency (1000.0);
        d.setFeedback (0.5);
        std::vector<double> right;
        const auto out = impulseResponse (d, 6000, &right);

        EXPECT_EQ (out[1000], 1.0) << damping;
        EXPECT_EQ (right[1000], -0.5) << damping;
        double previousEnergy = 1.0;
        for (int k = 2; k <= 5; ++k)
        {
            double energy = 0.0;
            for (int i = (k - 1) * 1000 + 500; i < k * 1000 + 500; ++i)
                energy += out[(size_t) i] * out[(size_t) i];
            if (! damping)
            {
                EXPECT_EQ (out[(size_t) (k * 1000)], std::pow (0.5, k - 1));
                EXPECT_DOUBLE_EQ (energy, previousEnergy * 0.25);
            }
            else
            {
                EXPECT_LT (energy, previousEnergy * 0.25 * 0.9) << "repeat " << k;
                EXPECT_GT (energy, 0.0) << "repeat " << k;
            }
            previousEnergy = energy;
        }
    }
}

TEST (DelaySynced, PingPongCrossesTheFeedback)
{
    DelaySyncedStereoDampened<5000> d;
    d.pingPong = true;
    d.setTimeCode (4);
    d.init (8000.0);
    d.setFeedback (0.5);
    std::vector<double> right;
    const auto left = impulseResponse (d, 2500, &right);
    EXPECT_EQ (left[1000], 1.0);
    EXPECT_EQ (right[1000], -0.5);
    EXPECT_EQ (left[2000], -0.25) << "the left line repeats the right one";
    EXPECT_EQ (right[2000], 0.5);
}

TEST (DelaySynced, InitAtAnotherRateClearsTheLineAndKeepsTheSettings)
{
    DelaySyncedStereoDampened<5000> d;
    d.setTimeCode (4);
    d.setFeel (2);
    d.init (8000.0);
    d.setFeedback (0.7);
    impulseResponse (d, 500);

    d.init (16000.0);
    EXPECT_EQ (d.left.line.bufferLength, 80000);
    EXPECT_EQ (d.left.feedback, 0.7);
    EXPECT_NEAR (readDelay (d.right), 3000.0, 1e-9); // 187.5 ms at 16 kHz
    for (int i = 0; i < 80000; ++i)
    {
        double l = 0.0, r = 0.0;
        d.process (l, r);
        ASSERT_EQ (l, 0.0) << i;
        ASSERT_EQ (r, 0.0) << i;
    }
}
