// The clippers' stage and the ducker as the chain runs them.
#include "support/ChainFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Runs the chain the way the processor does: blocks of 512 frames, the beat and bar trackers
// re-synchronised to a playing transport at the start of each block.
struct PlayingChain
{
    explicit PlayingChain (double bpmToUse = 120.0) : bpm (bpmToUse) { f.effect.msPerBeat = 60000.0 / bpm; }

    template <typename Visit>
    void run (int frames, double inL, double inR, Visit&& visit)
    {
        for (int done = 0; done < frames;)
        {
            const double ppq = (double) frame / f.sampleRate * bpm / 60.0;
            for (auto* t : { &f.effect.barPhase, &f.effect.beatPhase })
            {
                t->ppqPosition = ppq;
                t->bpm = bpm;
                t->isPlaying = true;
                t->updatePosition();
            }
            const int n = std::min (512, frames - done);
            for (int i = 0; i < n; ++i)
            {
                f.effect.sampleIndexInBlock = i;
                double l = inL, r = inR;
                f.effect.process (l, r, 2);
                visit (frame, l, r);
                ++frame;
            }
            done += n;
        }
    }

    ChainFixture f;
    double bpm;
    long long frame = 0;
};

// |H| of the analog second-order high-pass at the prewarped frequency: what the bilinear RBJ
// section must give at every frequency.
double highPassMagnitude (double f, double fc, double q, double rate)
{
    const double qe = 1.0 / (2.0 * std::sinh (std::log (2.0) * 0.5 / q));
    const double w = std::tan (kPi * f / rate) / std::tan (kPi * fc / rate);
    return w * w / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / qe) * (w / qe));
}

double sectionMagnitude (const Kalvo::FilterIIR::BiquadRBJ& s, double f, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    const auto& c = s.coeffs;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
}
} // namespace

//==============================================================================
TEST (DistortionStage, RunsOnceAtItsRoutingPointAndNotAtAllOutsideTheRange)
{
    struct Case
    {
        int routing, type;
    };
    const Case cases[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 1, 2 }, { 3, 0 }, { -1, 1 }, { 7, 0 } };
    constexpr int n = 1000;

    for (const Case& c : cases)
    {
        ChainFixture f;
        f.bypassSections();
        f.effect.distortionRouting = c.routing;
        f.effect.distortionType = c.type;
        f.effect.distortionMix = 0.7;
        f.effect.distortionGain = 0.5;
        f.effect.softClipper.drive = f.effect.hardClipper.drive = 0.8;

        // What one step per frame gives.
        auto gain = f.effect.distortionGainSmoother, mix = f.effect.distortionMixSmoother;
        auto drive = f.effect.softClipper.driveSmoother;
        const double gain0 = gain.current, mix0 = mix.current;
        for (int i = 0; i < n; ++i)
        {
            gain.step (0.5);
            mix.step (0.7);
            drive.step (0.8);
        }

        f.run (n, 0.3, -0.2);

        const bool staged = c.routing >= 0 && c.routing <= 2;
        const auto& e = f.effect;
        EXPECT_EQ (e.distortionGainSmoother.current, staged ? gain.current : gain0) << c.routing << " " << c.type;
        EXPECT_EQ (e.distortionMixSmoother.current, staged ? mix.current : mix0) << c.routing << " " << c.type;
        EXPECT_EQ (e.softClipper.driveSmoother.current, staged && c.type == 0 ? drive.current : 0.0) << c.routing << " " << c.type;
        EXPECT_EQ (e.hardClipper.driveSmoother.current, staged && c.type == 1 ? drive.current : 0.0) << c.routing << " " << c.type;
    }
}

TEST (DistortionStage, SitsBeforeTheFiltersAtPreFAndAfterThemAtPostF)
{
    std::vector<double> outputs[2];
    for (int routing : { 1, 2 })
    {
        ChainFixture f;
        // The baseline path: the chain's clipper is then the clipper's own block form, bit for bit.
        f.effect.usePath (KalvoEffect::Path::baseline);
        f.bypassSections();
        f.effect.filterActive = true;
        f.effect.filterHPF.setFrequency (500.0);
        f.effect.filterLPF.setFrequency (5000.0);
        f.effect.distortionRouting = routing;
        f.effect.distortionType = 0;
        f.effect.softClipper.drive = f.effect.hardClipper.drive = 1.0;
        f.effect.limiter.active = false;

        // Long enough for every smoother on the path to snap onto its target.
        auto input = [] (long long i) {
            return std::pair { 0.4 * std::sin (0.031 * (double) i) + 0.2 * std::sin (0.47 * (double) i), 0.3 * std::sin (0.013 * (double) i) };
        };
        long long i = 0;
        for (; i < 4 * 48000; ++i)
        {
            auto [l, r] = input (i);
            f.effect.process (l, r, 2);
        }
        ASSERT_EQ (f.effect.distortionMixSmoother.current, 1.0);
        ASSERT_EQ (f.effect.masterMixSmoother.current, 1.0);
        ASSERT_EQ (f.effect.filterActiveSmoother.current, 1.0);

        // From here the output is the stage and the filters alone, in the routing's order.
        auto clipper = f.effect.softClipper;
        auto hpf = f.effect.filterHPF;
        auto lpf = f.effect.filterLPF;
        for (int k = 0; k < 4800; ++k, ++i)
        {
            auto [l, r] = input (i);
            double ml = l, mr = r;
            if (routing == 1)
                clipper.processBlock<Kalvo::Simd::Baseline> (&ml, &mr, 1);
            hpf.process (ml, mr);
            lpf.process (ml, mr);
            if (routing == 2)
                clipper.processBlock<Kalvo::Simd::Baseline> (&ml, &mr, 1);

            f.effect.process (l, r, 2);
            ASSERT_EQ (l, ml) << "routing " << routing << " frame " << k;
            ASSERT_EQ (r, mr) << "routing " << routing << " frame " << k;
            outputs[routing - 1].push_back (l);
        }
    }
    EXPECT_NE (outputs[0], outputs[1]);
}

TEST (DistortionStage, InactiveStillRunsTheClipperWhileTheMixGlidesToZeroOverHalfASecond)
{
    ChainFixture f;
    f.effect.usePath (KalvoEffect::Path::baseline);
    f.bypassSections();
    f.effect.distortionRouting = 1;
    f.effect.distortionType = 1;
    f.effect.softClipper.drive = f.effect.hardClipper.drive = 1.0;
    f.effect.limiter.active = false;

    auto input = [] (long long i) { return 0.6 * std::sin (0.01 * (double) i); };
    long long i = 0;
    auto frame = [&] {
        double l = input (i), r = -0.5 * input (i);
        f.effect.process (l, r, 2);
        ++i;
        return std::pair { l, r };
    };
    while (i < 4 * 48000)
        frame();
    ASSERT_EQ (f.effect.distortionMixSmoother.current, 1.0);

    // A copy of the clipper fed what the stage sees (y = x here) keeps in step with it.
    auto shadow = f.effect.hardClipper;
    f.effect.distortionActive = false;
    for (int k = 1; k <= f.ms (500); ++k)
    {
        double l = input (i), r = -0.5 * input (i);
        shadow.processBlock<Kalvo::Simd::Baseline> (&l, &r, 1);
        frame();
        ASSERT_EQ (f.effect.hardClipper.envelope, shadow.envelope) << k;
        if (k == f.ms (250))
        {
            EXPECT_NEAR (f.effect.distortionMixSmoother.current, 0.1, 0.002);
        }
    }
    EXPECT_NEAR (f.effect.distortionMixSmoother.current, 0.01, 1e-4);

    // Then the stage passes its input through (the mix keeps gliding exponentially toward 0).
    for (int k = 0; k < 2 * 48000; ++k)
        frame();
    const double expectL = input (i), expectR = -0.5 * input (i);
    const auto [l, r] = frame();
    EXPECT_NEAR (l, expectL, 1e-9);
    EXPECT_NEAR (r, expectR, 1e-9);
}

//==============================================================================
TEST (DuckerInChain, PulseKeyDucksEveryQuarterNoteAndReleasesToOnePercentInTheReleaseTime)
{
    PlayingChain p; // 120 bpm at 48 kHz: a quarter note is 24000 frames
    auto& e = p.f.effect;
    e.duckerInput = true;
    e.duckerActive = true;
    e.duckerMix = 1.0;
    e.ducker.threshold = -20.0;
    e.ducker.ratio = 3.0;
    e.ducker.setRelease (250.0);

    std::vector<double> gainDb, mix;
    std::vector<float> queued;
    float buffer[512];
    p.run (8 * 24000, 0.0, 0.0, [&] (long long, double, double) {
        gainDb.push_back (e.ducker.gainDb);
        mix.push_back (e.duckerMixSmoother.current);
        if (e.duckerGainFifo.getNumReady() >= 512)
            queued.insert (queued.end(), buffer, buffer + e.duckerGainFifo.pop (buffer, 512));
    });
    queued.insert (queued.end(), buffer, buffer + e.duckerGainFifo.pop (buffer, 512));
    ASSERT_EQ (queued.size(), gainDb.size());

    const double peak = 20.0 * (1.0 - 1.0 / 3.0); // the pulse's 0 dB peak against -20 dB, 3:1
    const int beat = 24000;
    for (int b = 2; b < 8; ++b)
    {
        const auto at = [&] (int offset) { return -gainDb[(size_t) (b * beat + offset)]; };

        // The pulse crosses -20 dB 8 ms after the quarter note and is at 0 dB from 10 to 15 ms.
        int onset = 0;
        while (at (onset) < 0.01)
            ++onset;
        EXPECT_GE (onset, 384) << b;
        EXPECT_LE (onset, 390) << b;
        for (int k = 480; k <= 720; ++k)
            ASSERT_NEAR (at (k), peak, 1e-9) << b << " " << k;

        // Released to 1 % of the peak about 250 ms after the pulse falls away at 15 ms.
        int released = 720;
        while (at (released) > 0.01 * peak)
            ++released;
        const double ms = (released - 720) / 48.0;
        EXPECT_GT (ms, 250.0) << b;
        EXPECT_LT (ms, 253.0) << b;
        EXPECT_LT (at (beat - 1), 0.01) << b;

        // The display queue carries the gain change times the smoothed mix.
        for (size_t k = (size_t) (b * beat); k < (size_t) ((b + 1) * beat); ++k)
            ASSERT_EQ (queued[k], (float) (gainDb[k] * mix[k])) << b << " " << k;
    }
}

TEST (DuckerInChain, KeyFilterMagnitudeFollowsItsFrequency)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        ChainFixture f (rate);
        // 20 Hz until the frequency is set.
        for (double freq : { 2.0, 20.0, 200.0 })
            EXPECT_NEAR (sectionMagnitude (f.effect.duckerFilter, freq, rate), highPassMagnitude (freq, 20.0, 0.5, rate), 1e-6) << freq;

        for (double fc : { 20.0, 1000.0, 5000.0, 15000.0 })
        {
            f.effect.setDuckerFilterFrequency (fc);
            for (double ratio : { 0.1, 0.5, 1.0, 2.0, 10.0 })
            {
                const double freq = std::min (fc * ratio, 0.45 * rate);
                const double expected = highPassMagnitude (freq, fc, 0.5, rate);
                EXPECT_NEAR (sectionMagnitude (f.effect.duckerFilter, freq, rate), expected, 1e-6 * std::max (expected, 1e-3))
                    << rate << " " << fc << " " << freq;
            }
            // q 0.5 acts as one octave of bandwidth: at the corner the gain is that Q.
            EXPECT_NEAR (sectionMagnitude (f.effect.duckerFilter, fc, rate), 1.0 / (2.0 * std::sinh (std::log (2.0))), 1e-6);
        }
    }
}

TEST (DuckerInChain, KeyFilterFrequencyKeepsTheStateAndSurvivesPrepare)
{
    ChainFixture f;
    f.run (100, 0.3, 0.1);
    const auto before = f.effect.duckerFilter;
    f.effect.setDuckerFilterFrequency (3000.0);
    EXPECT_EQ (f.effect.duckerFilter.x1, before.x1);
    EXPECT_EQ (f.effect.duckerFilter.x2, before.x2);
    EXPECT_EQ (f.effect.duckerFilter.y1, before.y1);
    EXPECT_EQ (f.effect.duckerFilter.y2, before.y2);

    f.effect.prepare ({ 96000.0, 512, 2 });
    EXPECT_EQ (f.effect.duckerFilter.x1, 0.0);
    EXPECT_EQ (f.effect.duckerFilter.y1, 0.0);
    EXPECT_NEAR (sectionMagnitude (f.effect.duckerFilter, 3000.0, 96000.0), highPassMagnitude (3000.0, 3000.0, 0.5, 96000.0), 1e-6);
}

TEST (DuckerInChain, DryKeyIsTheHighPassedMonoInput)
{
    // A 1 kHz tone at -10 dB on both sides keys the ducker at -20 dB, 10:1 through the key filter:
    // the reduction at the tone's peaks is (10 dB + the filter's gain at 1 kHz) x 0.9.
    ChainFixture f;
    auto& e = f.effect;
    e.duckerInput = false;
    e.ducker.threshold = -20.0;
    e.ducker.ratio = 10.0;
    e.ducker.setRelease (250.0);

    const double amplitude = std::pow (10.0, -10.0 / 20.0);
    long long i = 0;
    auto maxReduction = [&] (int frames) {
        double most = 0.0;
        for (int k = 0; k < frames; ++k, ++i)
        {
            double l = amplitude * std::sin (2.0 * kPi * 1000.0 * (double) i / 48000.0), r = l;
            e.process (l, r, 2);
            most = std::max (most, -e.ducker.gainDb);
        }
        return most;
    };

    for (double fc : { 20.0, 1000.0, 200.0, 20000.0, 5000.0, 20.0 })
    {
        e.setDuckerFilterFrequency (fc);
        maxReduction (2 * 48000); // the previous setting's reduction has been released
        const double filterDb = 20.0 * std::log10 (highPassMagnitude (1000.0, fc, 0.5, 48000.0));
        const double expected = std::max (0.0, (10.0 + filterDb) * 0.9);
        EXPECT_NEAR (maxReduction (4800), expected, 0.03) << fc;
    }

    // Left and right are averaged before the filter: opposite channels cancel and key nothing.
    for (int k = 0; k < 2 * 48000; ++k, ++i)
    {
        double l = amplitude * std::sin (2.0 * kPi * 1000.0 * (double) i / 48000.0), r = -l;
        e.process (l, r, 2);
    }
    EXPECT_LT (-e.ducker.gainDb, 1e-6);
}
