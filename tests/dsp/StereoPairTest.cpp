// The two-lane computations against the scalar ones they replace: every lane must give the bits the
// scalar code gives, for ordinary values and at the edges (the flush limit, signed zeros, NaN,
// infinities).
#include "dsp/StereoPair.h"
#include "dsp/FilterIIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

double scalarFlush (double y)
{
    const double limit = Kalvo::kDenormalLimit;
    return (y > -limit && y < 0.0) || (y > 0.0 && y < limit) ? 0.0 : y;
}
} // namespace

TEST (StereoPair, FlushMatchesTheScalarRuleAtItsEdges)
{
    const double limit = Kalvo::kDenormalLimit;
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values { 0.0,
                                       -0.0,
                                       limit,
                                       -limit,
                                       std::nextafter (limit, 0.0),
                                       -std::nextafter (limit, 0.0),
                                       std::nextafter (limit, 1.0),
                                       2.2250738585072014e-308,
                                       1.0e-310,
                                       -1.0e-310,
                                       std::numeric_limits<double>::denorm_min(),
                                       -std::numeric_limits<double>::denorm_min(),
                                       1.0e-300,
                                       -1.0,
                                       3.5,
                                       inf,
                                       -inf,
                                       std::nan (""),
                                       -std::nan ("") };
    for (double a : values)
        for (double b : values)
        {
            const auto p = Kalvo::Simd::flushInside (Kalvo::Simd::pair (a, b), limit);
            EXPECT_TRUE (sameBits (Kalvo::Simd::left (p), scalarFlush (a))) << a << " | " << b;
            EXPECT_TRUE (sameBits (Kalvo::Simd::right (p), scalarFlush (b))) << a << " | " << b;
        }
}

TEST (StereoPair, StereoSectionGivesTheBitsOfItsTwoChannelTicks)
{
    // Every filter type at settings from gentle to extreme, fed noise, tiny values around the
    // flush limit, signed zeros and a burst of huge values: the pair tick must match the left
    // and right ticks of an identical section bit for bit, sample after sample.
    std::mt19937 rng (77);
    std::uniform_real_distribution<double> noise (-1.0, 1.0), unit (0.0, 1.0);
    for (int type = -1; type <= 6; ++type)
        for (double hz : { 20.0, 635.0, 5000.0, 23999.0 })
            for (double q : { 0.5, 2.0, 5.0 })
            {
                Kalvo::FilterIIR::BiquadRBJStereo pairWise (type, hz, q, 6.0), scalar (type, hz, q, 6.0);
                pairWise.init (48000.0);
                scalar.init (48000.0);
                for (int n = 0; n < 3000; ++n)
                {
                    double l = noise (rng), r = noise (rng);
                    if (n % 500 > 400) // values near and below the flush limit
                    {
                        l *= 1.0e-305 * unit (rng);
                        r = (n & 1) ? -0.0 : 0.0;
                    }
                    else if (n % 997 < 3)
                        l *= 1.0e300;
                    const auto p = pairWise.processPair (Kalvo::Simd::pair (l, r));
                    const double wantL = scalar.processLeft (l), wantR = scalar.processRight (r);
                    ASSERT_TRUE (sameBits (Kalvo::Simd::left (p), wantL) && sameBits (Kalvo::Simd::right (p), wantR))
                        << "type " << type << " " << hz << " Hz q " << q << " sample " << n;
                }
            }
}
