// The reverb step of the chain: diffuser then the algorithm of reverbType, the beat reset's
// clears, the reverbs' share of the line memory and re-preparing across sample rates.
#include "support/ChainFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace
{
// Serial wiring with both delays off, every other section faded out: once the 500 ms smoothers
// have settled, the chain's output is exactly the reverb step's output.
void isolateReverb (KalvoEffect& e)
{
    e.parallelActive = false;
    e.delayOneActive = false;
    e.delayTwoActive = false;
    e.reverbActive = true;
    e.reverbReset = false;
    e.distortionRouting = 3;
    e.filterActive = false;
    e.duckerActive = false;
}

// Zero input into every reverb block directly: true when all of them answer exactly 0.
bool allReverbBlocksSilent (KalvoEffect& e, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        double l[4] = {}, r[4] = {};
        e.diffuser.process (l[0], r[0]);
        e.reverbAPL.process (l[1], r[1]);
        e.reverbFDN8.process (l[2], r[2]);
        e.reverbSpring.process (l[3], r[3]);
        for (int k = 0; k < 4; ++k)
            if (l[k] != 0.0 || r[k] != 0.0)
                return false;
    }
    return true;
}
} // namespace

TEST (ReverbChain, ReverbStepIsTheDiffuserThenTheChosenAlgorithm)
{
    constexpr double sr = 48000.0;
    for (int type : { 0, 1, 2, 3, -1 })
    {
        auto f = std::make_unique<ChainFixture> (sr);
        // The baseline path runs the blocks' own per-sample forms, bit for bit.
        f->effect.usePath (KalvoEffect::Path::baseline);
        isolateReverb (f->effect);
        f->effect.reverbType = type;

        // The same blocks, set up as the effect sets them up, run on their own.
        Kalvo::ReverbAlgo::DiffuserStereo diffuser;
        Kalvo::ReverbAlgo2::ReverbAPL hall;
        Kalvo::ReverbAlgo2::ReverbFDN8 plate;
        auto spring = std::make_unique<Kalvo::ReverbAlgo2::ReverbSpring>();
        plate.setDampLo (40.0);
        diffuser.init (sr);
        hall.init (sr);
        plate.init (sr);
        spring->init (sr);

        std::mt19937 rng (23);
        std::uniform_real_distribution<double> noise (-0.05, 0.05);
        const int total = (int) (6 * sr), compareFrom = (int) (5.5 * sr);
        for (int i = 0; i < total; ++i)
        {
            double l = noise (rng), r = noise (rng);
            double el = l, er = r;
            f->effect.process (el, er, 2);

            diffuser.process (l, r);
            if (type == 0)
                hall.process (l, r);
            else if (type == 1)
                plate.process (l, r);
            else if (type == 2)
                spring->process (l, r);

            if (i >= compareFrom)
            {
                ASSERT_EQ (el, l) << "type " << type << " frame " << i;
                ASSERT_EQ (er, r) << "type " << type << " frame " << i;
            }
        }

        // The algorithms that were not chosen never ran: their lines are still empty.
        double l = 0.0, r = 0.0;
        if (type != 0)
        {
            f->effect.reverbAPL.process (l, r);
            EXPECT_EQ (l + r, 0.0) << type;
        }
        if (type != 1)
        {
            f->effect.reverbFDN8.process (l, r);
            EXPECT_EQ (l + r, 0.0) << type;
        }
        if (type != 2)
        {
            f->effect.reverbSpring.process (l, r);
            EXPECT_EQ (l + r, 0.0) << type;
        }
    }
}

TEST (ReverbChain, BeatResetClearsTheDiffuserAndAllThreeAlgorithms)
{
    for (bool reverbReset : { true, false })
    {
        auto f = std::make_unique<ChainFixture> (48000.0);
        isolateReverb (f->effect);

        // Give every algorithm a tail, then leave only the diffuser running.
        std::mt19937 rng (29);
        std::uniform_real_distribution<double> noise (-0.5, 0.5);
        for (int type : { 0, 1, 2, 3 })
        {
            f->effect.reverbType = type;
            for (int i = 0; i < f->ms (300); ++i)
                f->processOne (noise (rng), noise (rng));
        }

        // A beat was seen in the previous sample: this one clears, also what it wrote itself.
        f->effect.reverbReset = reverbReset;
        f->effect.resetPending = true;
        f->processOne (noise (rng), noise (rng));

        EXPECT_EQ (allReverbBlocksSilent (f->effect, f->ms (200)), reverbReset) << reverbReset;
    }
}

TEST (ReverbChain, ReverbLinesAndDefaultsInTheEffect)
{
    ChainFixture f (48000.0);
    auto& e = f.effect;

    // Each line as long as its longest delay at 48 kHz, plus three slots (the fraction, the
    // older point, rounding): the diffuser's 14.7 ms; the plate's longest line at full size,
    // 69.3 ms (its pre-delay shares that length), and its detuners without depth at the least
    // length; the hall's longest stage line at full size, 73.7 ms; the spring's longest comb at
    // full size, 51.1 ms, and its modulated lines and diffusers, 5 ms.
    struct Family
    {
        const char* name;
        const Kalvo::Delay::Line& line;
        int length;
    };
    const Family families[] = {
        { "diffuser", e.diffuser.right[2].line, 708 },
        { "plate network", e.reverbFDN8.leftLines[0].line, 3329 },
        { "plate pre-delay", e.reverbFDN8.preDelayRight.line, 3329 },
        { "plate detuner", e.reverbFDN8.rightDetune[3].line, Kalvo::Delay::Line::minimumLength },
        { "hall allpass", e.reverbAPL.leftStages[0].allPassA.line, 3540 },
        { "hall stage line", e.reverbAPL.rightStages[3].line.line, 3540 },
        { "spring comb", e.reverbSpring.combs[1].line, 2455 },
        { "spring output modulation", e.reverbSpring.leftModLines[2].line, 243 },
        { "spring diffuser", e.reverbSpring.diffusers[3].line, 243 },
        { "spring diffuser modulation", e.reverbSpring.diffusers[0].modulation.line, 243 },
        { "delay (5 s)", e.delayTwo.right.line, 240000 },
    };
    for (const auto& family : families)
        EXPECT_EQ (family.line.bufferLength, family.length) << family.name;

    const size_t samples = 6 * 708 + 18 * 3329 + 16 * Kalvo::Delay::Line::minimumLength + 24 * 3540 + 6 * 2455 + 14 * 243;
    EXPECT_EQ (e.lineBytes() - e.delayOne.bytesAllocated() - e.delayTwo.bytesAllocated(), samples * sizeof (double));

    // Every line at its block's full length, as asked.
    KalvoEffect full;
    full.fullLengthLines = true;
    full.prepare ({ 48000.0, 512, 2 });
    const size_t fullSamples = 6 * 4800                                   // diffuser
                               + 18 * 48000 + 16 * 4800                   // plate: network and pre-delay, detuners
                               + 24 * 48000                               // hall: eight stages of three 1 s lines
                               + 6 * 48000 + 6 * 4800 + 4 * (480 + 4800); // spring
    EXPECT_EQ (full.lineBytes() - full.delayOne.bytesAllocated() - full.delayTwo.bytesAllocated(), fullSamples * sizeof (double));

    // The effect moves the plate's low damping to 40 Hz.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (e.reverbFDN8.leftHighPass[k].frequency, 40.0);
        EXPECT_EQ (e.reverbFDN8.rightHighPass[k].frequency, 40.0);
    }
}

TEST (ReverbChain, PreparedAgainFrom96To44k1AndBackWithEveryReverb)
{
    // Every algorithm runs deep into its lines at each rate before the next prepare; the beat
    // reset clears in between (AddressSanitizer watches every access).
    ChainFixture f (96000.0);
    f.effect.reverbReset = true;
    std::mt19937 rng (31);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);

    for (double sr : { 96000.0, 44100.0, 96000.0 })
    {
        f.effect.prepare ({ sr, 512, 2 });
        for (int type : { 0, 1, 2 })
        {
            f.effect.reverbType = type;
            // 0.7 s leaves the write positions past the end of a 44.1 kHz line.
            for (int i = 0; i < (int) (0.7 * sr); ++i)
            {
                if (i % 20000 == 0)
                    f.effect.resetPending = true;
                const auto [l, r] = f.processOne (noise (rng), noise (rng));
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << sr << " type " << type;
            }
        }
    }
}
