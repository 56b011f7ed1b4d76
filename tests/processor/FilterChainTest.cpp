// Every biquad of the chain at its maximum through processBlock, at rates whose Nyquist lies below it.
#include "processor/DelayTempoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace delaytempotest;

TEST (FilterChain, FiltersAtTheirMaximumStayFiniteAtLowRates)
{
    // Every biquad of the chain at 20 kHz (filter section both slopes and full resonance, the
    // delays' damping, the ducker's key filter) with full feedback, 20 s of loud noise at rates
    // whose Nyquist lies below 20 kHz: the output stays finite and bounded.
    for (double rate : { 22050.0, 32000.0 })
    {
        Rig rig (rate);
        auto& e = rig.fx();
        e.filterActive = true;
        e.filterHPF.setFrequency (20000.0);
        e.filterLPF.setFrequency (20000.0);
        e.filterHPF.setQ (5.0);
        e.filterLPF.setQ (5.0);
        e.filterLPF.order = 1;
        e.delayOne.lowPass.setFrequency (20000.0);
        e.delayTwo.lowPass.setFrequency (20000.0);
        e.delayOne.setFeedback (0.99);
        e.delayTwo.setFeedback (0.99);
        e.setDuckerFilterFrequency (20000.0);
        e.masterMix = 1.0;
        e.limiter.active = false;

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> in ((size_t) rig.samples (20.0));
        for (auto& s : in)
            s = noise (rng);
        const Output out = rig.run ((int) in.size(), in.data(), in.data());
        float peak = 0.0f;
        for (size_t i = 0; i < out.l.size(); ++i)
            peak = std::max ({ peak, std::abs (out.l[i]), std::abs (out.r[i]) });
        EXPECT_TRUE (std::isfinite (peak)) << rate;
        EXPECT_LT (peak, 1.0e4f) << rate;
        EXPECT_TRUE (std::isfinite (e.duckerFilter.y1)) << rate;
    }
}
