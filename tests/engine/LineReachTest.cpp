// The reverb lines are as long as the longest delay any setting can ask of them: through the
// processor, every parameter driven to its extremes and swept (support/SweptSession.h), with beat
// resets, at 44.1 to 192 kHz on both instruction-set paths, no line is asked for a delay beyond
// what it holds. The sanitizer build counts every delay asked of a line and every read
// (KALVO_CHECK_LINE_READS); every build checks the delays each line holds after each block, and
// that the session drove the size to its largest value and the longest line of each family to
// within 0.1 % of the rule's length (so the lengths are no longer than the rule says, and the
// check saw the longest delays). The output with these lengths is the output with full-length lines, bit for
// bit (ChainFingerprintTest pins it).
#include "support/SweptSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Family
{
    std::string name;
    const Kalvo::Delay::Line* line;
    int longest = 0; // whole samples of the longest delay seen after a block
};

// One line of each family of the reverb of this type (and the diffuser), the longest of its
// group.
std::vector<Family> familiesOf (KalvoEffect& e, int reverbType)
{
    std::vector<Family> f { { "diffuser", &e.diffuser.left[0].line } };
    switch (reverbType)
    {
        case KalvoEffect::ReverbType::hall: f.push_back ({ "hall stage line", &e.reverbAPL.rightStages[3].line.line }); break;
        case KalvoEffect::ReverbType::plate: f.push_back ({ "plate network", &e.reverbFDN8.rightLines[7].line }); break;
        case KalvoEffect::ReverbType::spring: f.push_back ({ "spring comb", &e.reverbSpring.combs[5].line }); break;
        default: break;
    }
    return f;
}

// Every line of the three reverbs and the diffuser.
std::vector<const Kalvo::Delay::Line*> everyReverbLine (KalvoEffect& e)
{
    std::vector<const Kalvo::Delay::Line*> lines;
    for (int i = 0; i < 3; ++i)
        lines.insert (lines.end(), { &e.diffuser.left[i].line, &e.diffuser.right[i].line });
    for (int k = 0; k < 8; ++k)
        lines.insert (lines.end(), { &e.reverbFDN8.leftLines[k].line, &e.reverbFDN8.rightLines[k].line, &e.reverbFDN8.leftDetune[k].line,
                                     &e.reverbFDN8.rightDetune[k].line });
    lines.insert (lines.end(), { &e.reverbFDN8.preDelayLeft.line, &e.reverbFDN8.preDelayRight.line });
    for (int j = 0; j < 4; ++j)
        for (auto* s : { &e.reverbAPL.leftStages[j], &e.reverbAPL.rightStages[j] })
            lines.insert (lines.end(), { &s->allPassA.line, &s->allPassB.line, &s->line.line });
    for (auto& c : e.reverbSpring.combs)
        lines.push_back (&c.line);
    for (int m = 0; m < 3; ++m)
        lines.insert (lines.end(), { &e.reverbSpring.leftModLines[m].line, &e.reverbSpring.rightModLines[m].line });
    for (auto& d : e.reverbSpring.diffusers)
        lines.insert (lines.end(), { &d.line, &d.modulation.line });
    return lines;
}
} // namespace

TEST (LineReach, EveryParameterAtItsExtremesAndSweptAsksNoLineForMoreThanItHolds)
{
#if KALVO_CHECK_LINE_READS
    Kalvo::Delay::ReadCheck::reset();
#endif
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int type : { 0, 1, 2 })
            for (const bool wide : { false, true })
            {
                if (wide && ! KalvoEffect::widePathAvailable())
                    continue;
                SweptSession session (rate, type, [wide] (HalvexTovrinAudioProcessor& p) {
                    p.effect.usePath (wide ? KalvoEffect::Path::widest : KalvoEffect::Path::baseline);
                });
                auto& e = session.processor->effect;
                auto families = familiesOf (e, type);
                const auto lines = everyReverbLine (e);
                const std::string where = std::to_string (type) + ", " + std::to_string ((int) rate) + " Hz" + (wide ? ", wide" : "");
                double largestSize = 0.0;
                int heldBack = 0, block = 0, firstBlock = -1;

                session.run (1.0, [&] (HalvexTovrinAudioProcessor&, const juce::AudioBuffer<float>&) {
                    // A delay held back at a line's end would stand at its last slot.
                    for (const auto* line : lines)
                        if (line->whole > line->bufferLength - 2 && heldBack++ == 0)
                            firstBlock = block;
                    for (auto& f : families)
                        f.longest = std::max (f.longest, f.line->whole);
                    largestSize = std::max (largestSize, e.reverbAPL.roomSize);
                    ++block;
                });
                EXPECT_EQ (heldBack, 0) << "delays held at a line's end, the first after block " << firstBlock << ", reverb " << where;

                // The session reached the largest size the parameter writes, and no more.
                EXPECT_EQ (largestSize, KalvoEffect::largestRoomSize) << "reverb " << where;
                for (const auto& f : families)
                {
                    EXPECT_GE (f.longest, 0.999 * (f.line->bufferLength - 3)) << f.name << ", reverb " << where;
                    if (rate == 192000.0 && ! wide)
                        std::printf ("%s at 192 kHz: longest delay %d samples of %d\n", f.name.c_str(), f.longest, f.line->bufferLength);
                }
            }
#if KALVO_CHECK_LINE_READS
    EXPECT_EQ (Kalvo::Delay::ReadCheck::overreaches.load(), 0) << "delays asked beyond a line's length";
    EXPECT_EQ (Kalvo::Delay::ReadCheck::outsideReads.load(), 0) << "reads outside a line";
#else
    std::printf ("every delay and read is counted in the sanitizer build (KALVO_CHECK_LINE_READS)\n");
#endif
}
