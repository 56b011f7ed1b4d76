// The fast powers, logarithms, tanh and sine against the C library's long double functions, on
// single values, pairs and quads, over the ranges the chain feeds them and beyond, and on the
// special values, which must behave as the library's.
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace Kalvo;

enum class Function
{
    exp2,
    log2,
    tanh,
    sin
};

long double reference (Function f, double x)
{
    switch (f)
    {
        case Function::exp2: return exp2l ((long double) x);
        case Function::log2: return log2l ((long double) x);
        case Function::tanh: return tanhl ((long double) x);
        case Function::sin: return sinl ((long double) x);
    }
    return 0.0L;
}

template <class V>
V evaluate (Function f, V x)
{
    switch (f)
    {
        case Function::exp2: return FastMath::exp2 (x);
        case Function::log2: return FastMath::log2 (x);
        case Function::tanh: return FastMath::tanh (x);
        case Function::sin: return FastMath::sin (x);
    }
    return x;
}

struct Range
{
    const char* name;
    Function f;
    double lo, hi;
    bool logarithmic; // drawn uniformly in log(x)
    double bound;     // relative, or absolute for the sine (whose zeros make a relative one meaningless)
};

const Range ranges[] = {
    { "exp2 of gains and levels", Function::exp2, -80.0, 80.0, false, 2.5e-16 },
    { "exp2 near 0", Function::exp2, -1.0, 1.0, false, 2.5e-16 },
    { "exp2 whole normal range", Function::exp2, -1020.0, 1022.0, false, 2.5e-16 },
    { "log2 of levels", Function::log2, 1.0e-6, 64.0, true, 4.5e-16 },
    { "log2 near 1", Function::log2, 0.999, 1.001, false, 4.5e-16 },
    { "log2 whole normal range", Function::log2, 1.0e-300, 1.0e300, true, 4.5e-16 },
    { "tanh near 0", Function::tanh, -0.7, 0.7, false, 4.0e-16 },
    { "tanh of drives", Function::tanh, 0.0, 700.0, false, 4.0e-16 },
    { "tanh tiny", Function::tanh, 1.0e-12, 1.0e-3, true, 4.0e-16 },
    { "sin of oscillator angles", Function::sin, 0.0, 6.28318530718, false, 2.5e-16 },
    { "sin of larger angles", Function::sin, -1000.0, 1000.0, false, 2.5e-16 },
};

double draw (const Range& r, std::mt19937_64& rng)
{
    if (r.logarithmic)
        return std::exp (std::uniform_real_distribution<double> (std::log (r.lo), std::log (r.hi)) (rng));
    return std::uniform_real_distribution<double> (r.lo, r.hi) (rng);
}

double errorOf (const Range& r, double got, double x)
{
    const long double want = reference (r.f, x);
    const long double diff = fabsl ((long double) got - want);
    return (double) (r.f == Function::sin ? diff : diff / fabsl (want));
}
} // namespace

TEST (FastMath, EveryFormStaysWithinAFewUnitsInTheLastPlace)
{
    for (const auto& r : ranges)
    {
        std::mt19937_64 rng (77);
        double worstSingle = 0.0, worstPair = 0.0, worstQuad = 0.0;
        for (int k = 0; k < 50000; ++k)
        {
            double x[4], y[4];
            for (double& v : x)
                v = draw (r, rng);

            worstSingle = std::max (worstSingle, errorOf (r, Simd::left (evaluate (r.f, Simd::both (x[0]))), x[0]));

            evaluate (r.f, Simd::Pair::loadu (x)).storeu (y);
            for (int i = 0; i < 2; ++i)
                worstPair = std::max (worstPair, errorOf (r, y[i], x[i]));

            evaluate (r.f, Simd::PairQuad::loadu (x)).storeu (y);
            for (int i = 0; i < 4; ++i)
                worstQuad = std::max (worstQuad, errorOf (r, y[i], x[i]));
        }
        EXPECT_LE (worstSingle, r.bound) << r.name;
        EXPECT_LE (worstPair, r.bound) << r.name;
        EXPECT_LE (worstQuad, r.bound) << r.name;
    }
}

TEST (FastMath, SpecialValuesBehaveAsTheLibrarys)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = { 0.0, -0.0, 1.0, -1.0, inf, -inf, nan, 1.0e-310, -1.0e-310, 1030.0, -1030.0, -1021.5, 1023.5, 22.0, 1.0e6, -1.0e6 };

    auto sameValue = [] (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; };
    for (double v : values)
    {
        // A special value in one lane leaves the other lanes their fast results.
        double x[4] = { v, 0.5, v, 3.0 }, y[4];
        FastMath::exp2 (Simd::PairQuad::loadu (x)).storeu (y);
        EXPECT_TRUE (sameValue (y[0], std::exp2 (v))) << "exp2 " << v << ": " << y[0];
        EXPECT_NEAR (y[1], std::exp2 (0.5), 1e-15);

        FastMath::log2 (Simd::PairQuad::loadu (x)).storeu (y);
        EXPECT_TRUE (sameValue (y[0], std::log2 (v))) << "log2 " << v << ": " << y[0];
        EXPECT_NEAR (y[3], std::log2 (3.0), 1e-15);

        FastMath::tanh (Simd::PairQuad::loadu (x)).storeu (y);
        EXPECT_TRUE (sameValue (y[0], std::tanh (v)) || (v == 0.0 && y[0] == 0.0)) << "tanh " << v << ": " << y[0];

        FastMath::sin (Simd::PairQuad::loadu (x)).storeu (y);
        EXPECT_TRUE (sameValue (y[0], std::sin (v)) || std::abs (y[0] - std::sin (v)) < 1e-15) << "sin " << v << ": " << y[0];
    }

    // The meters' shorter logarithm: within 3e-7 dB over every level a meter shows.
    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> exponent (-3.0, 3.0);
    double worst = 0.0;
    for (int k = 0; k < 100000; ++k)
    {
        const double m = std::pow (10.0, exponent (rng));
        worst = std::max (worst, std::abs (Simd::left (FastMath::meterDecibels (Simd::both (m))) - 20.0 * std::log10 (m)));
    }
    EXPECT_LE (worst, 3.0e-7);

    // The values the chain relies on being exact: 10^0 and 0.001^0 are 1, 0.001^inf is 0.
    EXPECT_EQ (FastMath::exp10 (0.0), 1.0);
    EXPECT_EQ (FastMath::exp10 (-0.0), 1.0);
    EXPECT_EQ (FastMath::powOfBase (FastMath::kLog2OfThousandth, 0.0), 1.0);
    EXPECT_EQ (FastMath::powOfBase (FastMath::kLog2OfThousandth, inf), 0.0);
    EXPECT_EQ (FastMath::decibels (1.0), 0.0);
    EXPECT_EQ (FastMath::tanh (0.0), 0.0);
}

TEST (FastMath, TheChainsFormsMatchTheirLibraryFormulas)
{
    // 10^(dB / 20), 20 log10 x, 25^x and 0.001^x as the chain writes them, relative error. The
    // power's argument is scaled to base 2 first, whose rounding costs about 8e-17 per unit of the
    // exponent: 2e-15 at 120 dB, 2e-14 for 0.001^20 (the reverbs' gains stay below 0.001^1).
    std::mt19937_64 rng (5);
    std::uniform_real_distribution<double> db (-120.0, 40.0), magnitude (1.0e-6, 100.0), unit (0.0, 1.0), ratio (0.0, 20.0);
    for (int k = 0; k < 100000; ++k)
    {
        const double d = db (rng), m = magnitude (rng), u = unit (rng), r = ratio (rng);
        const double pow10 = std::pow (10.0, d / 20.0);
        ASSERT_NEAR (FastMath::exp10 (d / 20.0), pow10, 2.5e-15 * pow10) << d;
        ASSERT_NEAR (FastMath::decibels (m), 20.0 * std::log10 (m), 1.0e-14 * std::max (1.0, std::abs (20.0 * std::log10 (m)))) << m;
        ASSERT_NEAR (FastMath::powOfBase (FastMath::kLog2Of25, u), std::pow (25.0, u), 1.0e-15 * std::pow (25.0, u)) << u;
        // A recirculating gain: within 1e-13 of the literal value.
        const double gain = std::pow (0.001, r);
        ASSERT_NEAR (FastMath::powOfBase (FastMath::kLog2OfThousandth, r), gain, 2.0e-14 * gain) << r;
    }
}
