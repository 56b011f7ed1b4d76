#include "dsp/Diffuser.h"
#include "dsp/ReverbAPL.h"
#include "dsp/ReverbFDN8.h"
#include "dsp/ReverbSpring.h"
#include "support/ReverbLiteral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
// What the time, size, damping and diffusion parameters hand to the reverbs, in their units.
struct Settings
{
    double timeSeconds = 2.5;
    double sizePercent = 50.0;
    double dampHz = 5000.0;
    double diffusionPercent = 50.0;
};

// The diffuser followed by one algorithm, as the chain runs them.
template <class Diffuser, class Reverb>
struct Pipeline
{
    void init (double sr)
    {
        diffuser.init (sr);
        reverb.init (sr);
    }
    void process (double& l, double& r)
    {
        diffuser.process (l, r);
        reverb.process (l, r);
    }
    void clear()
    {
        diffuser.clear();
        reverb.clear();
    }

    Diffuser diffuser;
    Reverb reverb;
};

// Each kind knows how the parameter callbacks fan the settings out to its reverb.
struct Hall
{
    using Fast = Pipeline<Kalvo::ReverbAlgo::DiffuserStereo, Kalvo::ReverbAlgo2::ReverbAPL>;
    using Literal = Pipeline<ReverbLiteral::Diffuser, ReverbLiteral::ReverbAPL>;
    static constexpr const char* name = "hall";
    // Its gain and times come from the fast power while the size glides.
    static constexpr bool exact = false;

    template <class R>
    static void construct (R&)
    {
    }
    template <class R>
    static void apply (R& r, const Settings& s)
    {
        r.decaySeconds = s.timeSeconds;
        r.roomSize = s.sizePercent * 0.5;
        r.setDampHi (s.dampHz);
    }
    // Level 0 is what the effect runs; 1 and 2 switch on settings nothing in the effect uses.
    template <class R>
    static void modulate (R& r, int level)
    {
        r.setDetuneDepth (0.75 * level);
        r.setDetuneSpeed (level == 0 ? 1.0 : 0.3 * level);
    }
};

struct Plate
{
    using Fast = Pipeline<Kalvo::ReverbAlgo::DiffuserStereo, Kalvo::ReverbAlgo2::ReverbFDN8>;
    using Literal = Pipeline<ReverbLiteral::Diffuser, ReverbLiteral::ReverbFDN8>;
    static constexpr const char* name = "plate";
    // Its gains come from the fast power while the size glides.
    static constexpr bool exact = false;

    // The effect's constructor moves the low damping to 40 Hz.
    template <class R>
    static void construct (R& r)
    {
        r.setDampLo (40.0);
    }
    template <class R>
    static void apply (R& r, const Settings& s)
    {
        r.setLength (s.timeSeconds);
        r.setRoomSize (s.sizePercent * 0.5);
        r.setDampHi (s.dampHz);
    }
    template <class R>
    static void modulate (R& r, int level)
    {
        r.setDrive (30.0 * level);
        r.setDetuneDepth (1.0 * level);
        r.setDetuneSpeed (level == 0 ? 1.0 : 0.7 * level);
    }
};

struct Spring
{
    using Fast = Pipeline<Kalvo::ReverbAlgo::DiffuserStereo, Kalvo::ReverbAlgo2::ReverbSpring>;
    using Literal = Pipeline<ReverbLiteral::Diffuser, ReverbLiteral::ReverbSpring>;
    static constexpr const char* name = "spring";
    // Its diffusers' modulation takes the fast sine.
    static constexpr bool exact = false;

    template <class R>
    static void construct (R&)
    {
    }
    template <class R>
    static void apply (R& r, const Settings& s)
    {
        r.decayMs = 1000.0 * s.timeSeconds;
        r.dirty = true;
        r.sizeTarget = std::pow (25.0, s.sizePercent * 0.5 / 100.0) * 0.2;
        r.dirty = true;
        r.setDampHi (s.dampHz);
    }
    template <class R>
    static void modulate (R&, int)
    {
    }
};

template <class Kind, class P>
void applyAll (P& p, const Settings& s)
{
    p.diffuser.setGain (s.diffusionPercent * 0.7 / 100.0);
    Kind::apply (p.reverb, s);
}

template <class Kind, class P>
void setUp (P& p, double sr, const Settings& s = {})
{
    Kind::construct (p.reverb);
    p.init (sr);
    applyAll<Kind> (p, s);
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

double rms (const std::vector<double>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += v[i] * v[i];
    return std::sqrt (e / (double) (to - from));
}
} // namespace

template <class Kind>
class ReverbKinds : public ::testing::Test
{
};
using Kinds = ::testing::Types<Hall, Plate, Spring>;
TYPED_TEST_SUITE (ReverbKinds, Kinds);

TYPED_TEST (ReverbKinds, FastFormFollowsTheLiteralFormulas)
{
    using Kind = TypeParam;
    // Four seconds of noise with time, size, damping and diffusion jumping every 50 ms and beat
    // clears (a clear restarts the plate's size glide); for the last 1.5 s no clears and the size
    // held still, so the smoothers settle and only the time moves. Also silence of both signs of
    // zero, the unused modulation and drive switched on at two levels for a second, and
    // re-prepares at other rates, one while everything moves and one once it has settled. Every
    // output sample must match bit for bit where the block computes the literal formulas (which
    // also proves the O(1) clears equal zero-filling every line), and within 1e-7 where it takes
    // a fast power or sine.
    auto fast = std::make_unique<typename Kind::Fast>();
    auto literal = std::make_unique<typename Kind::Literal>();
    setUp<Kind> (*fast, 48000.0);
    setUp<Kind> (*literal, 48000.0);

    std::mt19937 rng (2024);
    std::uniform_real_distribution<double> noise (-0.5, 0.5), unit (0.0, 1.0);
    const int total = 4 * 48000;
    Settings s;
    double worst = 0.0;

    for (int n = 0; n < total; ++n)
    {
        if (n % 2400 == 0)
        {
            // Each setting moves half of the time; the others are handed over unchanged, as a
            // block's callbacks would.
            if (unit (rng) < 0.5)
                s.timeSeconds = 0.1 + 9.9 * unit (rng);
            if (unit (rng) < 0.5 && n < total * 5 / 8)
                s.sizePercent = 0.1 + 99.9 * unit (rng);
            if (unit (rng) < 0.5)
                s.dampHz = 20.0 * std::pow (1000.0, unit (rng));
            if (unit (rng) < 0.5)
                s.diffusionPercent = 100.0 * unit (rng);
            applyAll<Kind> (*fast, s);
            applyAll<Kind> (*literal, s);
        }
        if (n == 48000 || n == 72000 || n == 96000)
        {
            const int level = n == 48000 ? 1 : n == 72000 ? 2 : 0;
            Kind::modulate (fast->reverb, level);
            Kind::modulate (literal->reverb, level);
        }
        if (n % 19200 == 7 && n < total * 5 / 8)
        {
            fast->clear();
            literal->clear();
        }
        if (n == total / 2 || n == total * 7 / 8)
        {
            const double rate = n == total / 2 ? 44100.0 : 96000.0;
            fast->init (rate);
            literal->init (rate);
        }

        double x = noise (rng), y = noise (rng);
        if (n % 48000 > 40000) // silence of alternating zero signs
            x = y = (n & 1) ? -0.0 : 0.0;

        double fl = x, fr = y, ll = x, lr = y;
        fast->process (fl, fr);
        literal->process (ll, lr);
        if (Kind::exact)
            ASSERT_TRUE (sameBits (fl, ll) && sameBits (fr, lr))
                << Kind::name << " sample " << n << ": " << fl << " / " << ll << ", " << fr << " / " << lr;
        else
        {
            const double err = std::max (std::abs (fl - ll), std::abs (fr - lr));
            worst = std::max (worst, err);
            ASSERT_LE (err, 1.0e-7) << Kind::name << " sample " << n << ": " << fl << " / " << ll << ", " << fr << " / " << lr;
        }
    }
    if (! Kind::exact)
        std::printf ("[ rule     ] %s: largest error %.3g\n", Kind::name, worst);
}

TYPED_TEST (ReverbKinds, ClearFollowedBySilenceGivesExactZeros)
{
    using Kind = TypeParam;
    auto p = std::make_unique<typename Kind::Fast>();
    setUp<Kind> (*p, 48000.0);

    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (int i = 0; i < 48000; ++i)
    {
        double l = noise (rng), r = noise (rng);
        p->process (l, r);
    }

    p->clear();
    for (int i = 0; i < 48000; ++i)
    {
        double l = 0.0, r = 0.0;
        p->process (l, r);
        ASSERT_EQ (l, 0.0) << Kind::name << " sample " << i;
        ASSERT_EQ (r, 0.0) << Kind::name << " sample " << i;
    }
}

TYPED_TEST (ReverbKinds, ExtremeSettingsStayFiniteAndDecay)
{
    using Kind = TypeParam;
    // 10 s, size 100 %, damping 20 kHz, diffusion 100 %: two seconds of loud noise, then ten of
    // silence. At 32 kHz the damping lies above Nyquist.
    for (double sr : { 48000.0, 32000.0 })
    {
        auto p = std::make_unique<typename Kind::Fast>();
        setUp<Kind> (*p, sr, { 10.0, 100.0, 20000.0, 100.0 });

        std::mt19937 rng (9);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        const size_t loud = (size_t) (2 * sr), quiet = (size_t) (10 * sr);
        std::vector<double> tail;
        tail.reserve (quiet);

        for (size_t i = 0; i < loud + quiet; ++i)
        {
            double l = i < loud ? noise (rng) : 0.0, r = i < loud ? noise (rng) : 0.0;
            p->process (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << Kind::name << " " << sr << " sample " << i;
            ASSERT_LT (std::abs (l) + std::abs (r), 100.0) << Kind::name << " " << sr << " sample " << i;
            if (i >= loud)
                tail.push_back (0.5 * (l + r));
        }

        const size_t half = (size_t) (0.5 * sr);
        const double early = rms (tail, 0, half), late = rms (tail, quiet - half, quiet);
        EXPECT_GT (early, 1e-3) << Kind::name << " " << sr;
        EXPECT_LT (late, early * 0.03) << Kind::name << " " << sr; // more than 30 dB down after ~9.5 s
    }
}

TYPED_TEST (ReverbKinds, PreparedAgainFrom96To44k1AndBackStaysInsideItsLines)
{
    using Kind = TypeParam;
    auto p = std::make_unique<typename Kind::Fast>();
    setUp<Kind> (*p, 96000.0);

    // Positions well into the long lines before every change of rate (AddressSanitizer watches).
    std::mt19937 rng (13);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (double sr : { 96000.0, 44100.0, 96000.0 })
    {
        p->init (sr);
        for (int i = 0; i < (int) (1.7 * sr); ++i)
        {
            double l = noise (rng), r = noise (rng);
            p->process (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << Kind::name << " " << sr;
        }
    }
}

TEST (ReverbAlgorithms, OnlyHallAndPlateCrossBetweenTheChannels)
{
    struct Case
    {
        const char* name;
        std::function<void (double&, double&)> process;
        bool crosses;
    };

    Kalvo::ReverbAlgo2::ReverbAPL hall;
    hall.decaySeconds = 2.5;
    hall.roomSize = 25.0;
    hall.init (48000.0);
    Kalvo::ReverbAlgo2::ReverbFDN8 plate;
    plate.setDampLo (40.0);
    plate.setLength (2.5);
    plate.setRoomSize (25.0);
    plate.init (48000.0);
    auto spring = std::make_unique<Kalvo::ReverbAlgo2::ReverbSpring>();
    spring->init (48000.0);
    auto springMirror = std::make_unique<Kalvo::ReverbAlgo2::ReverbSpring>();
    springMirror->init (48000.0);

    const Case cases[] = {
        { "hall", [&] (double& l, double& r) { hall.process (l, r); }, true },
        { "plate", [&] (double& l, double& r) { plate.process (l, r); }, true },
        { "spring", [&] (double& l, double& r) { spring->process (l, r); }, false },
        // Right-only input into the spring, mirrored so the check below stays the same.
        { "spring, right to left",
          [&] (double& l, double& r) {
              std::swap (l, r);
              springMirror->process (l, r);
              std::swap (l, r);
          },
          false },
    };

    std::mt19937 rng (17);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (const auto& c : cases)
    {
        double otherEnergy = 0.0, ownEnergy = 0.0;
        for (int i = 0; i < 24000; ++i)
        {
            double l = noise (rng), r = 0.0;
            c.process (l, r);
            ownEnergy += l * l;
            otherEnergy += r * r;
        }
        EXPECT_GT (ownEnergy, 1.0) << c.name;
        if (c.crosses)
            EXPECT_GT (otherEnergy, 0.01 * ownEnergy) << c.name;
        else
            EXPECT_EQ (otherEnergy, 0.0) << c.name;
    }
}

TEST (ReverbAlgorithms, HallDerivedNumbersAtTheDefaults)
{
    constexpr double sr = 48000.0;
    Kalvo::ReverbAlgo2::ReverbAPL hall;
    hall.init (sr);
    EXPECT_EQ (hall.leftStages[0].line.line.bufferLength, 48000);
    EXPECT_EQ (hall.rightStages[3].allPassB.line.bufferLength, 48000);
    EXPECT_EQ (hall.bytesAllocated(), 24u * 48000u * sizeof (double));

    // Before the time callback has run the loop has no feedback (0.001 to the power +inf).
    double l = 1.0, r = 1.0;
    hall.process (l, r);
    EXPECT_EQ (hall.feedbackGain, 0.0);

    // Size 50 % (room size 25), 2.5 s, after the smoothers settle.
    hall.decaySeconds = 2.5;
    hall.setRoomSize (25.0);
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 0.0;
        hall.process (l, r);
    }
    EXPECT_NEAR (hall.feedbackGain, 0.781, 5e-4);
    EXPECT_NEAR (hall.leftStages[2].timeScale, 0.4472, 1e-4);
    EXPECT_NEAR (hall.leftStages[0].line.delayMs, 49.7 * 0.4472136, 1e-5);
    EXPECT_NEAR (hall.rightStages[3].allPassA.baseDelayMs, 29.9 * 0.4472136, 1e-5);

    // 0.1 s at full size: 0.001^2 per link.
    hall.decaySeconds = 0.1;
    hall.setRoomSize (50.0);
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 0.0;
        hall.process (l, r);
    }
    EXPECT_NEAR (hall.feedbackGain, 1e-6, 1e-12);
    EXPECT_DOUBLE_EQ (hall.leftStages[0].timeScale, 1.0);
}

TEST (ReverbAlgorithms, PlateDerivedNumbersAtTheDefaults)
{
    constexpr double sr = 48000.0;
    Kalvo::ReverbAlgo2::ReverbFDN8 plate;
    plate.init (sr);
    EXPECT_EQ (plate.leftLines[0].line.bufferLength, 48000);
    EXPECT_EQ (plate.rightDetune[7].line.bufferLength, 4800);
    EXPECT_EQ (plate.preDelayLeft.line.bufferLength, 48000);
    EXPECT_EQ (plate.bytesAllocated(), (18u * 48000u + 16u * 4800u) * sizeof (double));

    plate.setLength (2.5);
    plate.setRoomSize (25.0);
    EXPECT_NEAR (plate.roomScale, 0.4472, 1e-4);
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 0.0;
        plate.process (l, r);
    }
    EXPECT_NEAR (plate.leftLines[0].delayMs, 13.28, 0.005);
    // Each line loses exactly 60 dB in 2.5 s, whatever its length.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_NEAR (20.0 * std::log10 (plate.leftGains[k]) * 2500.0 / plate.leftLines[k].delayMs, -60.0, 1e-9) << k;
        EXPECT_NEAR (20.0 * std::log10 (plate.rightGains[k]) * 2500.0 / plate.rightLines[k].delayMs, -60.0, 1e-9) << k;
    }

    // 0.1 s at full size: left line 0 (29.7 ms) passes 0.1285 per round trip.
    plate.setLength (0.1);
    plate.setRoomSize (50.0);
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 0.0;
        plate.process (l, r);
    }
    EXPECT_NEAR (plate.leftGains[0], 0.1285, 5e-5);

    // No reverb time: no feedback at all.
    plate.setLength (0.0);
    plate.process (l, r);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (plate.leftGains[k] + plate.rightGains[k], 0.0);
}

TEST (ReverbAlgorithms, SpringDerivedNumbersAtTheDefaults)
{
    auto spring = std::make_unique<Kalvo::ReverbAlgo2::ReverbSpring>();
    spring->init (44100.0);
    EXPECT_NEAR (spring->leftDispersion[0].coefficient, -0.6949, 1e-4);
    EXPECT_EQ (spring->combs[5].line.bufferLength, 44100);
    EXPECT_EQ (spring->diffusers[0].line.bufferLength, 441);
    EXPECT_EQ (spring->diffusers[0].modulation.line.bufferLength, 4410);
    EXPECT_EQ (spring->bytesAllocated(), (6u * 44100u + 6u * 4410u + 4u * (441u + 4410u)) * sizeof (double));

    // Size 50 %, 2.5 s, as the callbacks hand them over.
    spring->sizeTarget = std::pow (25.0, 25.0 / 100.0) * 0.2;
    spring->decayMs = 2500.0;
    spring->dirty = true;
    for (int i = 0; i < 44100 && spring->dirty; ++i)
    {
        double l = 0.0, r = 0.0;
        spring->process (l, r);
    }
    EXPECT_FALSE (spring->dirty); // the size glide ended
    EXPECT_NEAR (spring->combs[0].delayMs, 15.965, 1e-3);
    EXPECT_NEAR (spring->combs[0].gain, 0.9568, 5e-5);
    EXPECT_EQ (spring->combs[3].decayMs, 2500.0);

    // A time change alone keeps the lengths and recomputes the gains at once.
    const double length = spring->combs[4].delayMs;
    spring->decayMs = 1000.0;
    spring->dirty = true;
    double l = 0.0, r = 0.0;
    spring->process (l, r);
    EXPECT_EQ (spring->combs[4].delayMs, length);
    EXPECT_EQ (spring->combs[4].gain, std::pow (0.001, length / 1000.0));
    EXPECT_FALSE (spring->dirty); // one update was enough
}
