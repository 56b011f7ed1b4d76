/*
 * Runs three stereo reverbs one sample at a time, in place on a left and a right double, built
 * from the small filters, allpasses, combs and modulated delays defined first. ReverbAPL sends the
 * sound round two crossed rings of four stages, ReverbFDN8 mixes sixteen damped lines through a
 * sign matrix, and ReverbSpring runs a dispersion chain into parallel combs. Each must have init
 * called with the sample rate before process, because init allocates the lines and works out the
 * rate-dependent coefficients. Within a sample a line is read before it is written. The order of
 * arithmetic is part of the result: regrouping a sum or merging two factors can change the last
 * bits, which these forms exist to compare.
 */
#pragma once

// The reverbs written out literally, for the tests that prove the production blocks bit-identical
// and for the benchmark's before/after figures: every line is a plain zero-filled array (clear
// fills it with zeros), histories are shifted, and every gain, position, sine, power and
// saturation is evaluated every sample exactly as the formulas read. Only the two mended rules
// are shared with the production code: a read position is kept within 0 .. length - 1 samples,
// and a one-pole frequency at, above or within a millionth of half the sample rate is pulled to
// 0.999 of Nyquist. The smoothers and the spring's input filters are the literal ones of
// LiteralBlocks.h.
// Slow on purpose; never used by the plug-in.

#include "LiteralBlocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ReverbLiteral
{

// Two pi to twelve digits. Every oscillator increment, offset and wrap uses this same rounded
// value; a more exact constant would make the phases drift from those of a block that uses this
// one.
constexpr double kPeriod = 6.28318530718;

using Line = Literal::Line;

// First-order low-pass or high-pass, chosen by highPass. Set that flag before init or
// setFrequency, since coefficients() reads it only when it runs.
struct OnePole
{
    bool highPass = false;
    double sampleRate = 44100.0, frequency = 1000.0, b0 = 0, b1 = 0, a1 = 0, x1 = 0, y1 = 0;

    void coefficients()
    {
        double w = 6.28318530718 * frequency / sampleRate;
        // At half the sample rate b becomes -1 and the pole lands on the unit circle, where the
        // filter would ring without decaying. At 44100 Hz a request for 22050 Hz becomes about
        // 22028 Hz. The negated comparison also catches a frequency that is not a number.
        if (! (w < 3.141592653589793 * (1.0 - 1.0e-6)))
            w = 6.28318530718 * 0.5 * 0.999;
        // b is the pole: near 1 for low frequencies, 0 at a quarter of the sample rate, negative
        // above. With b = 0 the low-pass is the mean of the present and the previous input.
        const double b = std::cos (w) / (1.0 + std::sin (w));
        if (highPass)
        {
            // Opposite signs cancel a constant input, while the factor gives unit gain at Nyquist.
            b0 = (1.0 + b) * 0.5;
            b1 = -b0;
        }
        else
        {
            // Equal taps give unit gain for a constant input, (1 - b) / (1 - b), and a zero at
            // Nyquist.
            b0 = (1.0 - b) * 0.5;
            b1 = (1.0 - b) * 0.5;
        }
        a1 = -b;
    }
    void init (double sr)
    {
        sampleRate = sr;
        x1 = y1 = 0.0;
        coefficients();
    }
    // Keeps x1 and y1, so the cutoff can move while sound is running. Called before init it works
    // with the default rate, and init then repeats the calculation with the real one.
    void setFrequency (double hz)
    {
        frequency = hz;
        coefficients();
    }
    double tick (double x)
    {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// The oscillator-driven 100 ms line of the damped allpass and the spring.
struct ModLine
{
    double depthMs = 0, sampleRate = 44100, currentDelayMs = 0, lfoSampleRate = 44100, rateHz = 1, phase = 0, phaseIncrement = 0;
    Line line;

    void init (double sr)
    {
        sampleRate = sr;
        line.allocate (sr, 0.1);
        // Uses the delay left from the last sample, or 0 at first; process sets a new one before
        // it reads.
        line.position (currentDelayMs, sr);
        lfoSampleRate = sr;
        // A full turn takes sr / rateHz samples: 0.25 Hz at 48000 Hz takes 192000. rateHz is read
        // here and not in process, so a later change needs a new phaseIncrement too.
        phaseIncrement = rateHz / sr * kPeriod;
    }
    double process (double x)
    {
        // The angle is taken before the phase moves on, so the first sample uses phase 0.
        const double angle = phase;
        phase += phaseIncrement;
        // One subtraction is enough as long as the increment is below a full turn, that is, the
        // rate is below the sample rate.
        if (phase >= kPeriod)
            phase -= kPeriod;
        // Maps the sine from -1 .. 1 to 0 .. depthMs. With a depth of 5 ms the delay starts at 2.5
        // ms and swings between 0 and 5 ms.
        currentDelayMs = (std::sin (angle) + 1.0) * 0.5 * depthMs;
        line.position (currentDelayMs, sampleRate);
        const double m = line.read (x);
        line.write (x);
        return m;
    }
};

// Allpass around one delay line, with a hook that can process the signal in the feedback path.
// lengthSeconds is used by init to size the line, so change it before that.
struct AllPass
{
    double gain = 0, sampleRate = 44100, delayMs = 0, lengthSeconds = 0.1;
    Line line;

    void init (double sr)
    {
        sampleRate = sr;
        line.allocate (sr, lengthSeconds);
        line.position (delayMs, sr);
    }
    // The hook gets a copy of the output, so what it does reaches the line but not the value
    // returned for this sample. With gain 0.6, an empty line and an input of 1, the output is -0.6
    // and the line stores 1 - 0.36 = 0.64, which is the next echo when the hook does nothing.
    template <typename Feedback>
    double step (double x, Feedback&& feedback)
    {
        const double d = line.read (x);
        const double y = d - gain * x;
        double v = y;
        feedback (v);
        line.write (gain * v + x);
        return y;
    }
    double step (double x)
    {
        return step (x, [] (double&) {});
    }
};

// An allpass whose feedback passes through a low-pass and then a modulated delay, so each further
// round is duller and slightly shifted in time.
struct AllPassDampDetuned
{
    AllPass allPass;
    OnePole lowPass;
    ModLine modulation;

    // Ten milliseconds is enough for the 5.0 and 1.7 ms that ReverbSpring sets; a longer delayMs
    // needs a longer line here.
    AllPassDampDetuned() { allPass.lengthSeconds = 0.01; }
    void init (double sr)
    {
        lowPass.init (sr);
        modulation.init (sr);
        allPass.init (sr);
    }
    double step (double x)
    {
        return allPass.step (x, [this] (double& v) {
            v = lowPass.tick (v);
            v = modulation.process (v);
        });
    }
    // Empties the signal memory and leaves the oscillator phase and the coefficients as they are,
    // so the modulation carries on from where it was.
    void zeroFill()
    {
        allPass.line.zeroFill();
        lowPass.x1 = lowPass.y1 = 0.0;
        modulation.line.zeroFill();
    }
};

// Allpass with a sine-modulated delay. It stores x - gain * d and returns gain * v + d, so its
// gain has the opposite sign convention to AllPass: with -0.71 an impulse of 1 gives -0.71 at
// once, then 1 - 0.5041 = 0.4959 at the first echo.
struct AllPass3Detuned
{
    double gain = -0.71, sampleRate = 44100, baseDelayMs = 0, depthMs = 0, lfoSampleRate = 44100, rateHz = 1, phaseOffset = 0, phase = 0,
           phaseIncrement = 0;
    Line line;

    void init (double sr)
    {
        sampleRate = sr;
        line.allocate (sr, 1.0);
        lfoSampleRate = sr;
        phaseIncrement = rateHz / sr * kPeriod;
    }
    void process (double& x)
    {
        // phaseOffset has to lie within 0 .. one period, as the quarter turns set by ReverbAPL do:
        // the sum then stays under two periods and one subtraction brings it back.
        double angle = phaseOffset + phase;
        if (angle >= kPeriod)
            angle -= kPeriod;
        phase += phaseIncrement;
        if (phase >= kPeriod)
            phase -= kPeriod;
        // The delay swings by half the depth each way: a base of 10 ms and a depth of 2 ms give 9
        // .. 11 ms. It is set every sample, which is why init leaves the line unpositioned.
        const double ms = depthMs * 0.5 * std::sin (angle) + baseDelayMs;
        line.position (ms, sampleRate);
        const double d = line.read (x);
        const double v = x - gain * d;
        line.write (v);
        x = gain * v + d;
    }
};

// Feedback comb damped at both ends of the spectrum. decayMs is just stored here; ReverbSpring
// turns it into gain.
struct CombDampLoHi
{
    double gain = 0, sampleRate = 44100, delayMs = 0, decayMs = 0;
    Line line;
    OnePole lowPass, highPass;

    CombDampLoHi()
    {
        lowPass.frequency = 7500.0;
        highPass.highPass = true;
        highPass.frequency = 100.0;
    }
    void init (double sr)
    {
        lowPass.init (sr);
        highPass.init (sr);
        sampleRate = sr;
        line.allocate (sr, 1.0);
        line.position (delayMs, sr);
    }
    void process (double& x)
    {
        const double d = line.read (x);
        double v = highPass.tick (lowPass.tick (d));
        // A decaying tail shrinks into the subnormal range, which is slow on many processors.
        // Values below the smallest normal double are replaced by zero before they go back into
        // the line.
        if ((v > -2.22507e-308 && v < 0.0) || (v > 0.0 && v < 2.22507e-308))
            v = 0.0;
        line.write (v * gain + x);
        // Returns the line's output before damping, so the first echo is unfiltered and every
        // later round has passed the filters once more.
        x = d;
    }
    void zeroFill()
    {
        line.zeroFill();
        lowPass.x1 = lowPass.y1 = highPass.x1 = highPass.y1 = 0.0;
    }
};

// Modulated delay like ModLine, with a phase offset and a parabola in place of the sine.
struct Detune
{
    double depthMs = 0, sampleRate = 44100, currentDelayMs = 0, lfoSampleRate = 44100, rateHz = 1, phaseOffset = 0, phase = 0, phaseIncrement = 0;
    Line line;

    void init (double sr)
    {
        sampleRate = sr;
        line.allocate (sr, 0.1);
        line.position (currentDelayMs, sr);
        lfoSampleRate = sr;
        phaseIncrement = rateHz / sr * kPeriod;
    }
    void process (double& x)
    {
        double c = phaseOffset + phase;
        // The parabola holds for half a turn on either side of zero, so the angle is folded to -pi
        // .. pi rather than 0 .. 2 pi.
        while (c > 0.5 * kPeriod)
            c -= kPeriod;
        phase += phaseIncrement;
        while (phase > 0.5 * kPeriod)
            phase -= kPeriod;
        // The parabola is 0 at 0 and practically 0 at pi, with a peak of about 0.995 at pi / 2. It
        // is worked out in float and widened afterwards; doing it in double would change the low
        // bits and so the delay.
        const float a = (float) std::abs (c);
        float s = (a * 1.312236f + a * a * (-0.417698f)) * 0.96525097f;
        if (c < 0.0)
            s = -s;
        currentDelayMs = ((double) s + 1.0) * 0.5 * depthMs;
        line.position (currentDelayMs, sampleRate);
        const double out = line.read (x);
        line.write (x);
        x = out;
    }
};

// Three allpasses in series per channel, with the same times left and right; the channels never
// mix.
struct Diffuser
{
    AllPass left[3], right[3];

    Diffuser()
    {
        const double times[3] = { 14.7, 5.0, 1.7 };
        for (int i = 0; i < 3; ++i)
        {
            left[i].delayMs = right[i].delayMs = times[i];
            left[i].gain = right[i].gain = 0.6;
        }
    }
    void init (double sr)
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].init (sr);
            right[i].init (sr);
        }
    }
    void process (double& l, double& r)
    {
        for (int i = 0; i < 3; ++i)
        {
            l = left[i].step (l);
            r = right[i].step (r);
        }
    }
    void setGain (double g)
    {
        for (int i = 0; i < 3; ++i)
            left[i].gain = right[i].gain = g;
    }
    void clear()
    {
        for (int i = 0; i < 3; ++i)
        {
            left[i].line.zeroFill();
            right[i].line.zeroFill();
        }
    }
};

// One link of the ReverbAPL rings: two modulated allpasses, a plain delay, then high-pass and
// low-pass. relativeTimes holds the times of the first allpass, the second and the plain delay in
// that order, in milliseconds at scale 1.
struct Stage
{
    AllPass3Detuned allPassA, allPassB;
    Line line;
    double lineSampleRate = 44100, lineDelayMs = 0;
    OnePole lowPass, highPass;
    double relativeTimes[3] = { 10, 15, 7 };
    double timeScale = 1;

    Stage()
    {
        lowPass.frequency = 20000.0;
        highPass.highPass = true;
        highPass.frequency = 20.0;
    }
    void init (double sr)
    {
        allPassA.init (sr);
        allPassB.init (sr);
        lineSampleRate = sr;
        line.allocate (sr, 1.0);
        line.position (lineDelayMs, sr);
        highPass.init (sr);
        lowPass.init (sr);
    }
    double process (double x)
    {
        allPassA.process (x);
        allPassB.process (x);
        double d = line.read (x);
        line.write (x);
        d = highPass.tick (d);
        d = lowPass.tick (d);
        return d;
    }
    void zeroFill()
    {
        allPassA.line.zeroFill();
        allPassB.line.zeroFill();
        line.zeroFill();
        lowPass.x1 = lowPass.y1 = highPass.x1 = highPass.y1 = 0.0;
    }
};

// Eight stages in two rings. Each ring changes sides at the third stage and once more when it
// closes, so sound entering on one side spreads to both.
class ReverbAPL
{
public:
    ReverbAPL()
    {
        const double l[4][3] = { { 13.3, 23.1, 49.7 }, { 17.7, 31.3, 53.3 }, { 21.9, 33.1, 63.3 }, { 27.1, 37.3, 71.3 } };
        const double r[4][3] = { { 15.1, 21.9, 51.3 }, { 19.9, 29.1, 57.3 }, { 23.7, 31.7, 67.3 }, { 29.9, 33.7, 73.7 } };
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 3; ++i)
            {
                leftStages[j].relativeTimes[i] = l[j][i];
                rightStages[j].relativeTimes[i] = r[j][i];
            }
        // The four stages are a quarter turn apart, so their delays do not all stretch at once;
        // left and right stages of the same index move together.
        for (int j = 0; j < 4; ++j)
            for (Stage* s : { &leftStages[j], &rightStages[j] })
                s->allPassA.phaseOffset = s->allPassB.phaseOffset = j * 0.25 * kPeriod;
        timeScaleSmoother.timeMs = gainScaleSmoother.timeMs = 100.0;
        timeScaleSmoother.current = gainScaleSmoother.current = 1.0;
    }
    void init (double sr)
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].init (sr);
            rightStages[j].init (sr);
        }
        timeScaleSmoother.init (sr);
        gainScaleSmoother.init (sr);
    }
    // Runs once per sample from process, and both smoothers step here, so an extra call would
    // speed up the glide of the room size.
    void updateDelayTimes()
    {
        const double p = gainScaleSmoother.step (roomSize / 100.0);
        // Chooses the gain for a 60 dB fall over decaySeconds, counting 200 ms per step at scale
        // 1. Size 50 gives 25^0.5 * 0.2 = 1, and with a decay of 2 s the gain is 0.001^0.1, about
        // 0.5. A decay of 0 makes the exponent infinite and the gain 0.
        feedbackGain = std::pow (0.001, (std::pow (25.0, p) * 0.2 * 200.0) / (decaySeconds * 1000.0));
        const double l = timeScaleSmoother.step (roomSize);
        // Size 0, 50 and 100 give scales of 0.2, 1 and 5. The longest time, 73.7 ms, becomes 368.5
        // ms at most in that range and fits the one-second line.
        const double scale = std::pow (25.0, l / 100.0) * 0.2;
        for (int j = 0; j < 4; ++j)
            for (Stage* s : { &leftStages[j], &rightStages[j] })
            {
                s->timeScale = scale;
                s->allPassA.baseDelayMs = s->relativeTimes[0] * s->timeScale;
                s->allPassB.baseDelayMs = s->relativeTimes[1] * s->timeScale;
                s->lineDelayMs = s->relativeTimes[2] * s->timeScale;
                s->line.position (s->lineDelayMs, s->lineSampleRate);
            }
    }
    void process (double& left, double& right)
    {
        updateDelayTimes();
        const double g = feedbackGain;
        double lo[4], ro[4], sumL = 0.0, sumR = 0.0;
        for (int j = 0; j < 4; ++j)
        {
            // A disabled input still leaves the stage running on what the ring feeds it.
            const double xL = inputEnabled[j] ? left : 0.0;
            const double xR = inputEnabled[j] ? right : 0.0;
            // The left stages take the previous right output at the first stage and the right
            // chain again at the third; the right stages mirror this. So the rings are L0, L1, R2,
            // R3 and R0, R1, L2, L3. Both outputs of stage j must be ready before stage j + 1
            // reads them.
            const double fL = j == 0 ? lastOutputs[1] : j == 1 ? lo[0] : j == 2 ? ro[1] : lo[2];
            lo[j] = leftStages[j].process (xL + g * fL);
            const double fR = j == 0 ? lastOutputs[0] : j == 1 ? ro[0] : j == 2 ? lo[1] : ro[2];
            ro[j] = rightStages[j].process (xR + g * fR);
            // A disabled output is left out of the sum but still drives the next stage.
            if (outputEnabled[j])
            {
                sumL += lo[j];
                sumR += ro[j];
            }
        }
        // Kept for the next sample: the first stages ran before these values existed, so closing a
        // ring costs one sample of delay.
        lastOutputs[0] = lo[3];
        lastOutputs[1] = ro[3];
        left = 0.5 * sumL;
        right = 0.5 * sumR;
    }
    void setRoomSize (double x) { roomSize = x; }
    void setDampHi (double hz)
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].lowPass.setFrequency (hz);
            rightStages[j].lowPass.setFrequency (hz);
        }
    }
    void setDampLo (double hz)
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].highPass.setFrequency (hz);
            rightStages[j].highPass.setFrequency (hz);
        }
    }
    void setDetuneDepth (double ms)
    {
        for (int j = 0; j < 4; ++j)
            for (Stage* s : { &leftStages[j], &rightStages[j] })
                s->allPassA.depthMs = s->allPassB.depthMs = ms;
    }
    // Stores the rate as well as the increment, so the speed survives a later init, which
    // recalculates the increment from rateHz.
    void setDetuneSpeed (double hz)
    {
        for (int j = 0; j < 4; ++j)
            for (Stage* s : { &leftStages[j], &rightStages[j] })
                for (AllPass3Detuned* a : { &s->allPassA, &s->allPassB })
                {
                    a->rateHz = hz;
                    a->phaseIncrement = hz / a->lfoSampleRate * kPeriod;
                }
    }
    void clear()
    {
        for (int j = 0; j < 4; ++j)
        {
            leftStages[j].zeroFill();
            rightStages[j].zeroFill();
        }
        // Without this the last sample before the clear would re-enter both rings.
        lastOutputs[0] = lastOutputs[1] = 0.0;
    }

    Stage leftStages[4], rightStages[4];
    double lastOutputs[2] = { 0, 0 };
    double decaySeconds = 0, feedbackGain = 0, roomSize = 50;
    Literal::Smoother timeScaleSmoother, gainScaleSmoother;
    bool inputEnabled[4] = { true, true, true, true };
    bool outputEnabled[4] = { true, true, true, true };
};

// Eight lines per side in a feedback network. Per sample: update delays and gains, pre-delay the
// input, read and shape all sixteen lines, mix, then write them back.
class ReverbFDN8
{
public:
    ReverbFDN8()
    {
        for (int k = 0; k < 8; ++k)
        {
            leftLowPass[k].frequency = rightLowPass[k].frequency = 1000.0;
            leftHighPass[k].frequency = rightHighPass[k].frequency = 1000.0;
            leftHighPass[k].highPass = rightHighPass[k].highPass = true;
            // Spreads the eight oscillators of a side evenly over one turn; line k has the same
            // offset on both sides.
            leftDetune[k].phaseOffset = rightDetune[k].phaseOffset = k * kPeriod / 8.0;
        }
        preDelaySmoother.timeMs = 20.0;
        preDelaySmoother.current = 0.0;
        roomSmoother.timeMs = 100.0;
        roomSmoother.current = 1.0;
    }
    void init (double sr)
    {
        for (Line* p : { &preDelayLeft, &preDelayRight })
        {
            p->allocate (sr, 1.0);
            p->position (preDelayLineMs, sr);
        }
        preDelaySampleRate = sr;
        preDelaySmoother.init (sr);
        roomSmoother.init (sr);
        for (int k = 0; k < 8; ++k)
        {
            leftLines[k].allocate (sr, 1.0);
            leftLines[k].position (leftDelayMs[k], sr);
            rightLines[k].allocate (sr, 1.0);
            rightLines[k].position (rightDelayMs[k], sr);
            leftLowPass[k].init (sr);
            rightLowPass[k].init (sr);
            leftHighPass[k].init (sr);
            rightHighPass[k].init (sr);
            leftDetune[k].init (sr);
            rightDetune[k].init (sr);
        }
        sampleRate = sr;
    }
    void process (double& left, double& right)
    {
        // update
        const double s = roomSmoother.step (roomScale);
        for (int k = 0; k < 8; ++k)
        {
            leftDelayMs[k] = leftBaseTimesMs[k] * s;
            leftLines[k].position (leftDelayMs[k], sampleRate);
            rightDelayMs[k] = rightBaseTimesMs[k] * s;
            rightLines[k].position (rightDelayMs[k], sampleRate);
        }
        for (int k = 0; k < 8; ++k)
        {
            // A length of zero or less mutes the feedback instead of dividing by zero or getting a
            // gain above 1.
            if (lengthMs <= 0.0)
                leftGains[k] = rightGains[k] = 0.0;
            else
            {
                // Longer lines get a smaller gain, so all lines fade at the same rate, 60 dB in
                // lengthMs. For 29.7 ms at scale 1 and a length of 1000 ms the gain is about 0.81.
                leftGains[k] = std::pow (0.001, leftBaseTimesMs[k] * s / lengthMs);
                rightGains[k] = std::pow (0.001, rightBaseTimesMs[k] * s / lengthMs);
            }
        }

        // pre-delay (Delay<1000>: y = read, write feedback * y + x)
        const double p = preDelaySmoother.step (preDelayMs);
        preDelayLineMs = p;
        double in[2] = { left, right };
        Line* pre[2] = { &preDelayLeft, &preDelayRight };
        for (int c = 0; c < 2; ++c)
        {
            pre[c]->position (p, preDelaySampleRate);
            const double y = pre[c]->read (in[c]);
            pre[c]->write (0.0 * y + in[c]);
            in[c] = y;
        }
        const double inL = in[0], inR = in[1];

        double a[8], b[8];
        // All the reads come before any write, because each line's new input depends on the
        // outputs of eight lines.
        for (int k = 0; k < 8; ++k)
        {
            a[k] = leftLines[k].read (inL);
            b[k] = rightLines[k].read (inR);
            a[k] = saturate (a[k], leftDrive[k]);
            b[k] = saturate (b[k], rightDrive[k]);
            leftDetune[k].process (a[k]);
            rightDetune[k].process (b[k]);
            a[k] = leftLowPass[k].tick (a[k]);
            a[k] = leftHighPass[k].tick (a[k]);
            b[k] = rightLowPass[k].tick (b[k]);
            b[k] = rightHighPass[k].tick (b[k]);
        }

        // The rows are mutually orthogonal. Divided by the square root of 8 the matrix keeps the
        // total energy, so the mixing itself neither builds up nor loses sound: a single 1 becomes
        // eight values of about 0.354 whose squares add up to 1.
        static const int S[8][8] = {
            { 1, 1, 1, 1, 1, 1, 1, 1 },     { 1, 1, 1, 1, -1, -1, -1, -1 }, { 1, -1, 1, -1, 1, -1, 1, -1 }, { 1, -1, 1, -1, -1, 1, -1, 1 },
            { 1, 1, -1, -1, 1, 1, -1, -1 }, { 1, 1, -1, -1, -1, -1, 1, 1 }, { 1, -1, -1, 1, 1, -1, -1, 1 }, { 1, -1, -1, 1, -1, 1, 1, -1 },
        };
        // Each side is fed by its own even lines and the other side's odd lines, which is where
        // left and right mix.
        const double v[8] = { a[0], a[2], a[4], a[6], b[1], b[3], b[5], b[7] };
        const double w[8] = { b[0], b[2], b[4], b[6], a[1], a[3], a[5], a[7] };
        double leftIn[8], rightIn[8];
        for (int k = 0; k < 8; ++k)
        {
            // Starts from the first product and adds in index order; another order could round
            // differently.
            double sv = S[k][0] * v[0], sw = S[k][0] * w[0];
            for (int j = 1; j < 8; ++j)
            {
                sv += S[k][j] * v[j];
                sw += S[k][j] * w[j];
            }
            leftIn[k] = sv / 2.8284271247461903;
            rightIn[k] = sw / 2.8284271247461903;
        }
        for (int k = 0; k < 8; ++k)
        {
            leftLines[k].write (leftIn[k] * leftGains[k] + inL);
            rightLines[k].write (rightIn[k] * rightGains[k] + inR);
        }

        // Taps the shaped line outputs before the feedback gain, so the first echo does not depend
        // on the length.
        left = 0.2 * (a[0] + a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7]);
        right = 0.2 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + b[7]);
    }

    // Blends the input with a tanh curve that has unit slope near zero. d must not be negative. At
    // 0 the input passes unchanged; at 0.25 the boost is 6 dB and the blend is half and half; at 1
    // the output is all tanh, limited to 1 / g, about 0.063.
    static double saturate (double x, double d)
    {
        const double g = std::pow (10.0, d * 24.0 / 20.0);
        const double y = std::tanh (g * x) / g;
        const double m = std::pow (d, 0.5);
        return (1.0 - m) * x + m * y;
    }

    void setLength (double seconds) { lengthMs = seconds * 1000.0; }
    // Takes the power once and smooths the resulting scale, whereas ReverbAPL smooths the size and
    // takes the power afterwards, so the two glide along different curves.
    void setRoomSize (double size) { roomScale = std::pow (25.0, size / 100.0) * 0.2; }
    void setDampHi (double hz)
    {
        for (int k = 0; k < 8; ++k)
        {
            leftLowPass[k].setFrequency (hz);
            rightLowPass[k].setFrequency (hz);
        }
    }
    void setDampLo (double hz)
    {
        for (int k = 0; k < 8; ++k)
        {
            leftHighPass[k].setFrequency (hz);
            rightHighPass[k].setFrequency (hz);
        }
    }
    void setDetuneDepth (double ms)
    {
        for (int k = 0; k < 8; ++k)
            leftDetune[k].depthMs = rightDetune[k].depthMs = ms;
    }
    void setDetuneSpeed (double hz)
    {
        for (int k = 0; k < 8; ++k)
            for (Detune* d : { &leftDetune[k], &rightDetune[k] })
            {
                d->rateHz = hz;
                d->phaseIncrement = hz / d->lfoSampleRate * kPeriod;
            }
    }
    void setDrive (double percent)
    {
        for (int k = 0; k < 8; ++k)
            leftDrive[k] = rightDrive[k] = percent / 100.0;
    }
    void clear()
    {
        for (int k = 0; k < 8; ++k)
        {
            leftLines[k].zeroFill();
            rightLines[k].zeroFill();
            for (OnePole* f : { &leftLowPass[k], &rightLowPass[k], &leftHighPass[k], &rightHighPass[k] })
                f->x1 = f->y1 = 0.0;
        }
        preDelayLeft.zeroFill();
        preDelayRight.zeroFill();
        // Unlike ReverbAPL::clear this rewinds the smoothers too, and the room smoother goes to 0,
        // not to the 1 set by the constructor. A block compared with this one has to be cleared at
        // the same sample.
        for (auto* s : { &preDelaySmoother, &roomSmoother })
        {
            s->current = 0.0;
            s->previous = 1.0;
        }
    }

    double roomScale = 1.0, lengthMs = 1000.0, preDelayMs = 0.0, sampleRate = 44100.0;
    Line leftLines[8], rightLines[8];
    double leftDelayMs[8] = {}, rightDelayMs[8] = {};
    OnePole leftLowPass[8], rightLowPass[8], leftHighPass[8], rightHighPass[8];
    Line preDelayLeft, preDelayRight;
    double preDelayLineMs = 0.0, preDelaySampleRate = 44100.0;
    Literal::Smoother preDelaySmoother, roomSmoother;
    Detune leftDetune[8], rightDetune[8];
    double leftDrive[8] = {}, rightDrive[8] = {}, leftGains[8] = {}, rightGains[8] = {};
    double leftBaseTimesMs[8] = { 29.7, 37.1, 41.1, 43.7, 49.1, 53.3, 61.1, 67.7 };
    double rightBaseTimesMs[8] = { 31.7, 33.9, 39.1, 47.7, 51.9, 51.1, 57.1, 69.3 };
};

// Allpass with a four-sample delay: all frequencies keep their level but are delayed by different
// amounts. In a long chain this smears a click into a chirp.
struct Dispersion
{
    double frequency = 2500, sampleRate = 44100, coefficient = 0;
    double x[4] = {}, y[4] = {}; // x[0] one sample ago ... x[3] four samples ago

    double process (double in)
    {
        // At 2500 Hz and 44100 Hz the coefficient is about -0.695: an impulse of 1 gives -0.695 at
        // once and 1 - 0.483 = 0.517 four samples later.
        const double out = coefficient * in + x[3] - coefficient * y[3];
        x[3] = x[2];
        x[2] = x[1];
        x[1] = x[0];
        x[0] = in;
        y[3] = y[2];
        y[2] = y[1];
        y[1] = y[0];
        y[0] = out;
        return out;
    }
};

// Filters, 35 dispersion stages and two diffusers per side lead into three parallel combs, each
// followed by its own modulated line. Left and right share no signal path.
class ReverbSpring
{
public:
    ReverbSpring()
    {
        const double ms[4] = { 5.0, 1.7, 5.0, 1.7 };
        for (int i = 0; i < 4; ++i)
        {
            diffusers[i].allPass.delayMs = ms[i];
            diffusers[i].allPass.gain = 0.2;
            diffusers[i].lowPass.frequency = 5000.0;
            diffusers[i].modulation.depthMs = 5.0;
            diffusers[i].modulation.rateHz = 0.25;
        }
        sizeSmoother.timeMs = 100.0;
        sizeSmoother.current = 1.0;
    }
    void init (double sr)
    {
        highPass.init (sr);
        lowPass.init (sr);
        for (int m = 0; m < 3; ++m)
        {
            combs[m].init (sr);
            leftModLines[m].init (sr);
            combs[m + 3].init (sr);
            rightModLines[m].init (sr);
        }
        for (int k = 0; k < 35; ++k)
            for (Dispersion* d : { &leftDispersion[k], &rightDispersion[k] })
            {
                d->sampleRate = sr;
                // The frequency must stay below half the sample rate, where the tangent has its
                // pole.
                const double t = std::tan (d->frequency * 3.14159265359 / d->sampleRate);
                d->coefficient = (t - 1.0) / (t + 1.0);
            }
        for (auto& d : diffusers)
            d.init (sr);
        sizeSmoother.init (sr);
    }
    void process (double& left, double& right)
    {
        // The size glides only while dirty is set. Code that changes sizeTarget or decayMs must
        // set the flag itself, or the combs keep their old delays and gains.
        if (dirty)
        {
            for (auto& c : combs)
                c.decayMs = decayMs;
            const double s = sizeSmoother.step (sizeTarget);
            // Both smoother values have to reach the target, so the glide is really finished. The
            // combs are still updated below in this last pass and end on the final size.
            if (sizeSmoother.current == sizeTarget && sizeSmoother.previous == sizeTarget)
                dirty = false;
            const double base[6] = { 35.7, 42.7, 48.3, 32.9, 41.3, 51.1 };
            for (int c = 0; c < 6; ++c)
            {
                combs[c].delayMs = base[c] * s;
                combs[c].line.position (combs[c].delayMs, combs[c].sampleRate);
                // Gives a 60 dB fall over decayMs: 35.7 ms with a decay of 1000 ms gives about
                // 0.78.
                combs[c].gain = std::pow (0.001, combs[c].delayMs / combs[c].decayMs);
            }
        }

        double l = highPass.processLeft (left);
        l = lowPass.processLeft (l);
        double r = highPass.processRight (right);
        r = lowPass.processRight (r);

        for (int k = 0; k < 35; ++k)
            l = leftDispersion[k].process (l);
        for (int k = 0; k < 35; ++k)
            r = rightDispersion[k].process (r);

        l = diffusers[0].step (l);
        l = diffusers[1].step (l);
        r = diffusers[2].step (r);
        r = diffusers[3].step (r);

        double sumL = 0.0, sumR = 0.0;
        for (int m = 0; m < 3; ++m)
        {
            // A copy, because the comb works in place and all three combs need the same input.
            double cl = l;
            combs[m].process (cl);
            cl = leftModLines[m].process (cl);
            sumL += cl;
            double cr = r;
            combs[m + 3].process (cr);
            cr = rightModLines[m].process (cr);
            sumR += cr;
        }
        // Not shortened to a factor of 0.5, since the division and the multiplication each round.
        left = sumL / 3 * 1.5;
        right = sumR / 3 * 1.5;
    }
    void setDampHi (double hz)
    {
        for (auto& c : combs)
            c.lowPass.setFrequency (hz);
    }
    // Leaves dirty, the size smoother and the oscillator phases alone, so a running size glide
    // continues after the clear.
    void clear()
    {
        for (auto& c : combs)
            c.zeroFill();
        for (int m = 0; m < 3; ++m)
        {
            leftModLines[m].line.zeroFill();
            rightModLines[m].line.zeroFill();
        }
        lowPass.reset();
        highPass.reset();
        for (int k = 0; k < 35; ++k)
            for (Dispersion* d : { &leftDispersion[k], &rightDispersion[k] })
                for (int i = 0; i < 4; ++i)
                    d->x[i] = d->y[i] = 0.0;
        for (auto& d : diffusers)
            d.zeroFill();
    }

    bool dirty = true;
    CombDampLoHi combs[6];
    // The depth starts at 0, so these lines add no modulation until depthMs is set.
    ModLine leftModLines[3], rightModLines[3];
    Dispersion leftDispersion[35], rightDispersion[35];
    Literal::BiquadStereo lowPass { 3, 3800.0, 0.5, 0.0 };
    Literal::BiquadStereo highPass { 4, 80.0, 0.5, 0.0 };
    AllPassDampDetuned diffusers[4];
    double sizeTarget = 1.0, decayMs = 1000.0;
    Literal::Smoother sizeSmoother;
};

} // namespace ReverbLiteral
