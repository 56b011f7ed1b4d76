#include "dsp/DelayLine.h"
#include "support/LiteralBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

using Kalvo::Delay::Line;

TEST (DelayLine, ClearIsBitIdenticalToAZeroFill)
{
    // Random delays, writes, reads and clears, including clears right after a wrap, reads of
    // the very oldest slot and (as the synced delays allow) a delay of the whole line, where read
    // meets write: every read must match the zero-filled line bit for bit.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<double> value (-1.0, 1.0);

    for (auto [length, wholeLine] :
         { std::pair { 1, false }, { 2, false }, { 7, false }, { 64, false }, { 1000, false }, { 1, true }, { 7, true }, { 64, true } })
    {
        const int maxWhole = wholeLine ? length : length - 1;
        Line lazy;
        lazy.allocate (length);
        Literal::Line ref; // the literal line: a clear fills every slot with zeros
        ref.allocate (length, 1.0);

        std::uniform_real_distribution<double> delay (-2.0, length + 2.0);
        std::uniform_int_distribution<int> action (0, 99);

        for (int step = 0; step < 200000; ++step)
        {
            const int a = action (rng);
            if (a < 2)
            {
                lazy.clear();
                ref.zeroFill();
            }
            else if (a < 10)
            {
                const double d = delay (rng);
                lazy.setDelaySamples (d, maxWhole);
                ref.setDelaySamples (d, maxWhole);
            }

            const double x = value (rng);
            const double got = lazy.read (x);
            const double want = ref.read (x);
            ASSERT_EQ (std::memcmp (&got, &want, sizeof (double)), 0) << "length " << length << " max " << maxWhole << " step " << step;

            lazy.write (x);
            ref.write (x);
        }
    }
}

TEST (DelayLine, ReadsStayInsideTheLineForAnyDelay)
{
    Line line;
    line.allocate (100);
    for (double d : { -1.0e300, -5.0, 0.0, 99.0, 99.5, 100.0, 1.0e9, 1.0e300, std::nan (""), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity() })
    {
        line.setDelaySamples (d);
        EXPECT_GE (line.readIndex(), 0) << d;
        EXPECT_LT (line.readIndex(), 100) << d;
        EXPECT_GE (line.fraction, 0.0) << d;
        EXPECT_LT (line.fraction, 1.0) << d;
    }
}

TEST (DelayLine, ZeroDelayReadsTheCurrentInput)
{
    Line line;
    line.allocate (16);
    line.write (0.5);
    line.setDelaySamples (0.0);
    EXPECT_EQ (line.read (0.25), 0.25);

    line.setDelaySamples (1.0);
    EXPECT_EQ (line.read (0.25), 0.5);
}
