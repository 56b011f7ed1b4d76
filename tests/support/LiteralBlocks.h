/*
 * Supplies small blocks that keep their state in public members and advance by one sample per
 * step, tick or process call. Before use, init gives a block its sample rate and turns times in ms
 * into one-pole coefficients or line lengths. Smoother supplies the moving settings of Cascade,
 * Clipper and Ducker. Biquad holds one channel's history, and BiquadStereo runs two of them on the
 * same coefficients. Line is the memory of DelayUnit, and DelayStereo joins two units with filters
 * in their feedback path. Each result depends on the state left by the last, so a skipped or
 * doubled call changes everything after it.
 */
#pragma once

// The chain's small blocks written out literally, for the tests that prove the production chain
// bit-identical: the one-pole smoother, the meters, the biquad tick, the stereo section and the
// four-stage cascade, the clippers, the ducker and the tempo-synchronised delays. Every formula is
// evaluated every sample exactly as it reads, every line is a plain zero-filled array and a clear
// fills it with zeros. Nothing here calls the production per-sample code; only the biquad
// coefficient function (computed on a change of settings, never per sample) and the mended rules
// are shared in substance: a read position is kept within its line, a negative or NaN delay time
// reads as 0 ms, and a hard clip lets a NaN through.
// Slow on purpose; never used by the plug-in.

#include "dsp/FilterIIR.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Literal
{

// exp (-4.605) is about 0.01, so a one-pole built on this constant has covered 99 percent of a
// step after its set time.
constexpr double kTimeConstant = -4.605;

// The share of the remaining distance covered per sample. 20 ms at 44100 Hz is 882 samples, which
// gives 1 - exp (-4.605 / 882), about 0.0052. A zero time or rate would divide by zero; it returns
// 1 instead, and the follower jumps straight to its target.
inline double coefficientFor (double ms, double sampleRate)
{
    if (ms == 0.0 || sampleRate == 0.0)
        return 1.0;
    return 1.0 - std::exp (kTimeConstant / (ms * 0.001 * sampleRate));
}

struct Smoother
{
    // Leaves current alone, so a new rate does not restart a ramp. previous gets a value that
    // differs from current, using 1 where -current would equal 0, so that a fresh smoother is not
    // taken for a stalled one.
    void init (double sr)
    {
        sampleRate = sr;
        coefficient = timeMs == 0.0 ? 1.0 : 1.0 - std::exp (timeConstant / (timeMs * 0.001 * sampleRate));
        previous = current == 0.0 ? 1.0 : -current;
    }

    double step (double target)
    {
        double next = (target - current) * coefficient + current;
        double remembered = current;
        // previous is the output from two steps back. Rounding can leave the one-pole stuck just
        // short of its target or flipping between two values; either way next repeats that older
        // output, and the smoother lands exactly on the target. Without this it might never reach
        // a clean 0 or 1.
        if (next == previous)
        {
            next = target;
            remembered = target;
        }
        previous = remembered;
        current = next;
        return next;
    }

    double sampleRate = 44100.0, timeMs = 500.0, coefficient = 1.0, current = 0.0, previous = -1.0, timeConstant = kTimeConstant;
};

// Only stores the time and the starting value. Until init runs the coefficient is 1, so step goes
// to its target at once.
inline Smoother smoother (double timeMs, double current)
{
    Smoother s;
    s.timeMs = timeMs;
    s.current = current;
    return s;
}

//==============================================================================
struct LevelMeter
{
    // state is kept, so a new rate does not make the meter drop.
    void init (double sr)
    {
        sampleRate = sr;
        attackCoef = coefficientFor (attackMs, sampleRate);
        releaseCoef = coefficientFor (releaseMs, sampleRate);
    }
    void process (double s)
    {
        // Magnitudes below about 0.00398 read as -48 dB, which also keeps 0 away from the
        // logarithm.
        const double v = std::abs (s) < threshold ? floorDb : 20.0 * std::log10 (std::abs (s));
        // The smoothing works on decibels. With no attack time a louder sample shows at once,
        // while a fall from 0 dB into silence reaches about -47.5 dB after 2500 ms.
        if (v > state)
            state += (v - state) * attackCoef;
        else if (v < state)
            state += (v - state) * releaseCoef;
        level = state;
    }

    double level = -48.0, sampleRate = 44100.0, attackMs = 0.0, releaseMs = 2500.0, attackCoef = 1.0, releaseCoef = coefficientFor (2500.0, 44100.0),
           state = -48.0, floorDb = -48.0, threshold = std::pow (10.0, -48.0 / 20.0);
};

// Counter<2> with its two detectors.
struct ClipDetector
{
    void init (double sr) { sampleRate = sr; }
    void process (double a)
    {
        bool restart = false;
        // Exactly 1.0 does not count as a clip, and neither does NaN, which fails the comparison.
        if (a > 1.0)
        {
            clipped = true;
            restart = true;
        }
        // The clipping sample itself counts as 1, so at 44100 Hz the flag drops on the 88199th
        // sample after the last clip, when the counter reaches 88200.
        counter = restart ? 1 : counter + 1;
        if (counter >= 2 * (int) sampleRate)
        {
            counter = 0;
            clipped = false;
        }
    }

    double sampleRate = 44100.0;
    int counter = 0;
    bool clipped = false;
};

struct MaxValueDetector
{
    void init (double sr) { sampleRate = sr; }
    void process (double a)
    {
        const double v = a < threshold ? floorDb : 20.0 * std::log10 (a);
        bool restart = false;
        // Only a strictly higher level restarts the count. An equal or lower one does not extend
        // the hold, so a maximum lasts two seconds from the sample that set it and then falls back
        // to -96.
        if (v > maxDb)
        {
            maxDb = v;
            restart = true;
        }
        counter = restart ? 1 : counter + 1;
        if (counter >= 2 * (int) sampleRate)
        {
            counter = 0;
            maxDb = -96.0;
        }
    }

    double sampleRate = 44100.0;
    int counter = 0;
    double maxDb = -96.0, floorDb = -96.0, threshold = std::pow (10.0, -96.0 / 20.0);
};

//==============================================================================
// One channel of a section: Direct Form I, outputs strictly inside +-2.22507e-308 flushed to 0.
struct Biquad
{
    // The coefficients are used as already divided by a0. The output is flushed before it is
    // stored, so a decaying tail does not keep feeding tiny values back through y1 and y2.
    double tick (double x)
    {
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        if ((y > -2.22507e-308 && y < 0.0) || (y > 0.0 && y < 2.22507e-308))
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    // The ducker's key filter flushes every magnitude below the smallest normal double.
    double tickKey (double x)
    {
        // Not interchangeable with tick: the limit here is slightly higher, and a negative zero
        // becomes a positive one, which tick lets through. Sharing one version would change
        // results in the last bits.
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        if (std::abs (y) < 2.2250738585072014e-308)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void reset() { x1 = x2 = y1 = y2 = 0.0; }

    Kalvo::FilterIIR::BiquadRBJ::Coeffs c;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// The setters recompute the coefficients and keep the history, so a setting can move while audio
// runs; init and reset clear the history.
struct BiquadStereo
{
    BiquadStereo (int t = 3, double hz = 1000.0, double quality = 0.5, double gain = 0.0) : frequency (hz), q (quality), gainDb (gain), type (t)
    {
        recompute();
    }
    void recompute() { left.c = right.c = Kalvo::FilterIIR::BiquadRBJ::calcCoeffs (type, frequency, q, gainDb, sampleRate); }
    void init (double sr)
    {
        sampleRate = sr;
        left.reset();
        right.reset();
        recompute();
    }
    void setFrequency (double hz)
    {
        frequency = hz;
        recompute();
    }
    void setQ (double newQ)
    {
        q = newQ;
        recompute();
    }
    void setType (int t)
    {
        type = t;
        recompute();
    }
    double processLeft (double x) { return left.tick (x); }
    double processRight (double x) { return right.tick (x); }
    void reset()
    {
        left.reset();
        right.reset();
    }

    Biquad left, right;
    double sampleRate = 44100.0, frequency, q, gainDb;
    int type;
};

struct Cascade
{
    // All four gains start at 0, so the cascade is silent at first and fades in over 20 ms.
    Cascade()
    {
        for (auto& g : stageGains)
            g = smoother (20.0, 0.0);
    }
    void setType (int t)
    {
        for (auto& s : stages)
            s.setType (t);
    }
    void init (double sr)
    {
        for (auto& s : stages)
            s.init (sr);
        for (auto& g : stageGains)
            g.init (sr);
    }
    void setFrequency (double hz)
    {
        for (auto& s : stages)
            s.setFrequency (hz);
    }
    void setQ (double q)
    {
        for (auto& s : stages)
            s.setQ (q);
    }
    void process (double& left, double& right)
    {
        double l[4], r[4], xl = left, xr = right;
        // Each stage feeds the next, so l[i] is the signal after i + 1 sections. All four run
        // whatever the order, so a change of order fades to a stage that is already running.
        for (int i = 0; i < 4; ++i)
            l[i] = xl = stages[i].left.tick (xl);
        for (int i = 0; i < 4; ++i)
            r[i] = xr = stages[i].right.tick (xr);
        double g[4];
        // order counts from 0: 0 takes the first section's output and 3 that of all four. For a
        // value outside that range every gain falls to 0 and the output goes silent.
        for (int i = 0; i < 4; ++i)
            g[i] = stageGains[i].step (i == order ? 1.0 : 0.0);
        left = g[0] * l[0] + g[1] * l[1] + g[2] * l[2] + g[3] * l[3];
        right = g[0] * r[0] + g[1] * r[1] + g[2] * r[2] + g[3] * r[3];
    }

    BiquadStereo stages[4];
    int order = 0;
    Smoother stageGains[4];
};

//==============================================================================
// A stereo-linked clipper; `hard` picks the ceiling at 1 (1 ms release) instead of tanh (25 ms).
struct Clipper
{
    explicit Clipper (bool isHard) : hard (isHard) {}

    void init (double sr)
    {
        driveSmoother.init (sr);
        makeupSmoother.init (sr);
        sampleRate = sr;
        attackCoef = coefficientFor (0.0, sr);
        releaseCoef = coefficientFor (hard ? 1.0 : 25.0, sr);
    }
    void process (double& left, double& right)
    {
        // Both channels share one detector, the mean of their magnitudes, and so get the same
        // gain.
        const double m = (std::abs (left) + std::abs (right)) * 0.5;
        const double d = driveSmoother.step (drive);
        const double w = std::pow (d, 0.5);
        // The drive spans 36 dB: 0.5 gives 18 dB, about 7.94 times, and 1 gives about 63 times.
        // The blend w is its square root, so at a drive of 0 the input passes unchanged.
        const double A = std::pow (10.0, 36.0 * d / 20.0);
        double c = m * A;
        if (hard)
        {
            if (c > 1.0)
                c = 1.0;
        }
        else
            c = std::tanh (c);
        // The gain that would turn m into c, stored negative. A hard clip with m = 0.5 and A = 63
        // has c = 1 and r = -2. For silence there is nothing to divide by, so the gain is set to
        // one.
        const double r = m > 0.0 ? -c / m : -1.0;
        // With the sign reversed, a rise in r means less gain. That takes the instant attack,
        // while gain returns at the release speed.
        if (r > envelope)
            envelope += (r - envelope) * attackCoef;
        else if (r < envelope)
            envelope += (r - envelope) * releaseCoef;
        const double k = makeupOn ? std::pow (10.0, 0.0 * d / 20.0) : 1.0;
        const double g = makeupSmoother.step (k);
        // Subtracting the negative envelope adds the clipped part: with w = 1, g = 1 and an
        // envelope of -2, a sample of 0.5 becomes 1.
        left = (1.0 - w) * left - w * g * envelope * left;
        right = (1.0 - w) * right - w * g * envelope * right;
    }

    bool hard;
    double drive = 0.0;
    bool makeupOn = true;
    Smoother driveSmoother = smoother (20.0, 0.0), makeupSmoother = smoother (20.0, 0.0);
    double sampleRate = 44100.0, attackCoef = 1.0, releaseCoef = 1.0, envelope = 0.0;
};

//==============================================================================
struct Ducker
{
    // Ends a hold in progress but keeps the envelope. process reads holdSamples and not holdMs,
    // and it is worked out here: 10 ms at 48000 Hz is 480 samples.
    void init (double sr)
    {
        sampleRate = sr;
        attackCoef = coefficientFor (attackMs, sr);
        releaseCoef = coefficientFor (releaseMs, sr);
        holdSamples = (int) (holdMs * 0.001 * sr);
        holdCounter = 0;
        holdValue = 0.0;
        envelopeState = 0;
        holdActive = false;
        ratioSmoother.init (sr);
        thresholdSmoother.init (sr);
    }
    void setRelease (double ms)
    {
        releaseMs = ms;
        releaseCoef = coefficientFor (releaseMs, sampleRate);
    }
    // The linear gain of one key sample; gainDb holds the change in dB.
    double process (double key)
    {
        const double level = (std::abs (key) + std::abs (key)) * 0.5;
        const double d = level < floorMagnitude ? floorDb : 20.0 * std::log10 (level);
        const double T = thresholdSmoother.step (threshold);
        const double R = ratioSmoother.step (ratio);
        // A threshold of -20 dB, a ratio of 4 and a key at -8 dB give -12 * 0.75 = -9 dB. Below
        // the threshold the product is positive and is cut to 0, so the ducker never boosts.
        double g = (T - d) * (1.0 - 1.0 / R);
        g = std::min (g, 0.0);
        const double r = -g;

        // envelopeState is 1 while the reduction grows and 2 while it shrinks, and an unchanged
        // level keeps the last state. The old state and envelope are saved because the hold needs
        // the turn between them.
        const int s0 = envelopeState;
        const double e0 = envelope;
        if (r > e0)
        {
            envelopeState = 1;
            envelope = e0 + (r - e0) * attackCoef;
        }
        else if (r < e0)
        {
            envelopeState = 2;
            envelope = e0 + (r - e0) * releaseCoef;
        }
        if (std::abs (envelope) < 2.2250738585072014e-308)
            envelope = 0.0;

        int count = 0;
        // A turn from growing to shrinking starts a hold at e0, the last value before the fall. A
        // new rise during the hold restarts its count.
        if (! holdActive && s0 == 1 && envelopeState == 2)
        {
            holdActive = true;
            holdValue = e0;
            count = 1;
        }
        else if (holdActive && s0 == 2 && envelopeState == 1)
        {
            holdCounter = 0;
            count = holdCounter + 1;
        }
        else if (holdActive)
            count = holdCounter + 1;

        double reduction = envelope;
        if (holdActive)
        {
            // The envelope keeps falling underneath while the output stays at the larger of the
            // two, so a higher peak during the hold is still followed.
            const double h = envelope > holdValue ? envelope : holdValue;
            holdValue = h;
            holdCounter = count;
            // Writing h back makes the release start from the held level instead of jumping down
            // to the hidden envelope. With holdSamples at 0 the hold starts and ends on the same
            // sample, which delays the release by one sample.
            if (count >= holdSamples)
            {
                holdCounter = 0;
                envelope = h;
                holdValue = 0.0;
                holdActive = false;
            }
            reduction = h;
        }
        gainDb = -reduction;
        return std::pow (10.0, gainDb / 20.0);
    }

    double ratio = 1.0, threshold = 0.0, gainDb = 0.0, floorDb = -96.0, floorMagnitude = 1.584893192461114e-05, sampleRate = 44100.0, attackMs = 0.0,
           releaseMs = 0.0, holdMs = 0.0, attackCoef = 1.0, releaseCoef = 1.0;
    int holdSamples = 0;
    double envelope = 0.0;
    int holdCounter = 0;
    double holdValue = 0.0;
    int envelopeState = 0;
    bool holdActive = false;
    Smoother ratioSmoother = smoother (20.0, 1.0), thresholdSmoother = smoother (20.0, 0.0);
};

//==============================================================================
// A plain zero-filled line with the one read rule; a clear fills it with zeros.
struct Line
{
    // Has to run before read or write, which index the buffer and take indices modulo its length.
    void allocate (double sampleRate, double seconds)
    {
        bufferLength = (int) (sampleRate * seconds);
        buffer.assign ((size_t) bufferLength, 0.0);
        writeIndex = 0;
        readIndex = 0;
    }

    void zeroFill() { std::fill (buffer.begin(), buffer.end(), 0.0); }

    // A delay kept within 0 .. maxWhole samples; NaN and negative delays read as 0.
    void setDelaySamples (double samples, int maxWhole)
    {
        if (! (samples > 0.0))
            samples = 0.0;
        if (samples > (double) maxWhole)
            samples = (double) maxWhole;
        const int n = (int) samples;
        // One addition is enough to wrap, because n is at most bufferLength and writeIndex is
        // never negative.
        readIndex = writeIndex - n;
        if (readIndex < 0)
            readIndex += bufferLength;
        fraction = samples - n;
    }

    // Stops one sample short of the full length, since a delay of bufferLength would put readIndex
    // back on writeIndex and read as no delay.
    void position (double ms, double sampleRate) { setDelaySamples (ms * 0.001 * sampleRate, bufferLength - 1); }

    double read (double x) const
    {
        const double older = buffer[(size_t) (readIndex == 0 ? bufferLength - 1 : readIndex - 1)];
        // The slot at writeIndex is not written yet, so a delay of less than one sample takes the
        // present input x. A delay of 2.25 mixes 0.75 of the value two samples back with 0.25 of
        // the one three back.
        const double newer = readIndex == writeIndex ? x : buffer[(size_t) readIndex];
        return fraction * older + (1.0 - fraction) * newer;
    }

    void write (double v)
    {
        buffer[(size_t) writeIndex] = v;
        // Both indices move together, so the delay set earlier holds until setDelaySamples is
        // called again.
        readIndex = (readIndex + 1) % bufferLength;
        writeIndex = (writeIndex + 1) % bufferLength;
    }

    std::vector<double> buffer;
    int bufferLength = 0, writeIndex = 0, readIndex = 0;
    double fraction = 0.0;
};

//==============================================================================
struct DelayUnit
{
    void init (double sr)
    {
        sampleRate = sr;
        line.allocate (sr, 5.0);
        // Follows allocate, which sets the length that limits the delay and puts both indices at
        // 0.
        position();
    }
    void position()
    {
        const double beats[] = { 4.0, 2.0, 1.0, 0.5, 0.25 };
        const double factors[] = { 1.0, 0.6666666666666666, 1.5 };
        // At 120 bpm a beat is 500 ms; code 2 with feel 0 keeps that, feel 1 gives 333.3 and feel
        // 2 gives 750. An unknown code or feel gives 0 ms.
        double ms = (60000.0 / bpm) * (timeCode >= 0 && timeCode <= 4 ? beats[timeCode] : 0.0) * (feel >= 0 && feel <= 2 ? factors[feel] : 0.0);
        if (! (ms >= 0.0))
            ms = 0.0;
        ms = std::min (5000.0, ms);
        // The whole line is a valid delay here: read meets write and the echo is silent.
        line.setDelaySamples (ms * 0.001 * sampleRate, line.bufferLength);
    }
    void getValue (double& out) { out = line.read (out); }
    void setValue (double input, double feedbackSource) { line.write (feedbackSource * feedback + input); }

    Line line;
    double sampleRate = 44100.0, bpm = 120.0;
    int timeCode = 2, feel = 0;
    double feedback = 0.0;
};

struct DelayStereo
{
    void init (double sr)
    {
        left.init (sr);
        right.init (sr);
        highPass.init (sr);
        lowPass.init (sr);
    }
    void process (double& l, double& r)
    {
        // The lines are read with an input of 0, so a delay of 0 is silent and does not pass the
        // dry signal. Both reads come before the writes, which advance the indices.
        double readL = 0.0;
        left.getValue (readL);
        double readR = 0.0;
        right.getValue (readR);
        double dampL = readL, dampR = readR;
        if (dampingOn)
        {
            dampL = highPass.processLeft (dampL);
            dampL = lowPass.processLeft (dampL);
            dampR = highPass.processRight (dampR);
            dampR = lowPass.processRight (dampR);
        }
        left.setValue (l, dampL);
        right.setValue (r, dampR);
        // The output is the undamped read. Only the feedback is filtered, so the first echo is
        // unfiltered and each repeat has been through the filters once more.
        l = readL;
        r = readR;
    }
    void setBpm (double bpm)
    {
        // Drops NaN, negative and infinite tempos. 0 is let through: the beat length becomes
        // infinite, and position caps it at 5000 ms.
        if (! (bpm >= 0.0) || std::isinf (bpm))
            return;
        left.bpm = bpm;
        left.position();
        right.bpm = bpm;
        right.position();
    }
    void setTimeCode (int code)
    {
        left.timeCode = right.timeCode = code;
        left.position();
        right.position();
    }
    void setFeel (int feel)
    {
        left.feel = right.feel = feel;
        left.position();
        right.position();
    }
    void setFeedback (double fb) { left.feedback = right.feedback = fb; }
    // Empties the audio only. Positions, delay times and the damping filters' history stay as they
    // are.
    void clearLines()
    {
        left.line.zeroFill();
        right.line.zeroFill();
    }

    bool dampingOn = false;
    DelayUnit left, right;
    BiquadStereo highPass { 4, 20.0 }, lowPass { 3, 20000.0 };
};

} // namespace Literal
