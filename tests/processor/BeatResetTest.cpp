// The beat resets through processBlock: which quarter notes and position jumps clear the delay
// lines, the fades around a quarter note, and the lazy clear against a literal zero fill.
#include "processor/DelayTempoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace delaytempotest;

TEST (BeatReset, QuarterNotesAndPositionJumpsClearTheDelayLinesOnlyWhenTheirSwitchIsOn)
{
    // 120 bpm at 48 kHz: a beat is 24000 samples; 1/8 is 12000. The settling time is nine beats,
    // so the impulse enters at beat phase `at` and its echo is due 0.5 beat later.
    struct Case
    {
        const char* what;
        double at;   // beat phase of the impulse
        double jump; // host position jump (beats), 0.2 beat after the impulse; 0: none
        bool delayReset;
        bool reverbReset;
        bool echo;
    };
    const Case cases[] = {
        { "quarter note between, resets off", 0.7, 0.0, false, false, true },
        { "quarter note between, delay reset", 0.7, 0.0, true, false, false },
        { "quarter note between, reverb reset only", 0.7, 0.0, false, true, true },
        { "same beat, delay reset", 0.1, 0.0, true, false, true },
        { "loop back 0.2 beat, delay reset", 0.3, -0.2, true, false, false },
        { "loop back 0.2 beat, resets off", 0.3, -0.2, false, false, true },
        { "small nudge, delay reset", 0.1, 0.05, true, false, true },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        Rig rig (rate);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[4]);
        rig.fx().delayReset = c.delayReset;
        rig.fx().reverbReset = c.reverbReset;
        rig.silence (9 * 24000 - rig.blockSize); // settles, ends on a beat
        ASSERT_EQ (rig.fx().masterMixSmoother.current, 1.0);

        rig.silence ((int) (c.at * 24000));
        const int length = 12000 + 100;
        std::vector<float> inL ((size_t) length, 0.0f);
        inL[0] = 1.0f;
        Output got;
        if (c.jump != 0.0)
        {
            got = rig.run (4800, inL.data(), inL.data());
            rig.jumpBy (c.jump);
            const Output rest = rig.run (length - 4800);
            got.l.insert (got.l.end(), rest.l.begin(), rest.l.end());
        }
        else
        {
            got = rig.run (length, inL.data(), inL.data());
        }
        EXPECT_EQ (got.l[0], 1.0f) << c.what;
        EXPECT_EQ (got.l[12000], c.echo ? 1.0f : 0.0f) << c.what;
    }
}

TEST (BeatReset, FadesFollowTheStoppedPosition)
{
    // A stopped transport holds the beat phase, so the fade of the delay return can be read off a
    // steady input: output = input x (1 + fade). At 120 bpm a beat is 500 ms: 5 ms after a quarter
    // note the return is halved, 5 ms before it (t = 495 ms) scaled by 4/9, in the last
    // millisecond silent. The reset is armed once by the first jump to the stopped position and
    // never again, so the line keeps filling.
    struct Case
    {
        double ppq;
        double fade;
    };
    const Case cases[] = { { 8.01, 0.5 }, { 8.016, 0.8 }, { 8.5, 1.0 }, { 8.99, 4.0 / 9.0 }, { 8.9985, 0.0 } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0);
        rig.isolateDelay (1);
        rig.setNote (1, noteValues[8]); // 1/16t: 83 ms, refilled long before we look
        rig.fx().delayReset = true;
        rig.setPlaying (false);
        rig.locate (c.ppq);
        rig.settle();

        const auto& line = rig.fx().delayOne.left.line;
        const auto writtenBefore = line.written;
        const Output out = rig.constant (rig.samples (0.2), 0.25f);
        ASSERT_LT (line.written, line.bufferLength);
        EXPECT_EQ (line.written, writtenBefore + rig.samples (0.2)) << "no clear while stopped, ppq " << c.ppq;
        EXPECT_FALSE (rig.fx().resetPending);
        EXPECT_EQ (rig.fx().beatPhase.phaseAt (0), rig.fx().beatPhase.phaseAt (63)) << "the phase stands still";

        for (float s : { out.l.back(), out.r.back(), out.l[6000] })
            EXPECT_NEAR (s / 0.25 - 1.0, c.fade, 1e-6) << "ppq " << c.ppq;
    }
}

TEST (BeatReset, EnvelopesAndPulseAroundTheQuarterNote)
{
    // msPerBeat 500 (120 bpm) and 1000/7 (420 bpm).
    struct Case
    {
        double t, msPerBeat, fade, pulse;
    };
    const double p5 = std::pow (10.0, -2.5);
    const Case cases[] = {
        { 0.0, 500.0, 0.0, 0.0 },       { 5.0, 500.0, 0.5, p5 },          { 10.0, 500.0, 1.0, 1.0 },  { 12.0, 500.0, 1.0, 1.0 },
        { 15.0, 500.0, 1.0, 1.0 },      { 20.0, 500.0, 1.0, p5 },         { 25.0, 500.0, 1.0, 0.0 },  { 250.0, 500.0, 1.0, 0.0 },
        { 490.0, 500.0, 1.0, 0.0 },     { 495.0, 500.0, 4.0 / 9.0, 0.0 }, { 499.0, 500.0, 0.0, 0.0 }, { 499.5, 500.0, 0.0, 0.0 },
        { 5.0, 1000.0 / 7.0, 0.5, p5 }, { 0.0, 0.0, 0.0, 1.0 }, // before any tempo: returns silent, pulse held at 1
    };
    for (const auto& c : cases)
    {
        const auto s = KalvoEffect::beatShape (c.t, c.msPerBeat);
        EXPECT_NEAR (s.fade, c.fade, 1e-12) << "t " << c.t << " of " << c.msPerBeat;
        EXPECT_NEAR (s.pulse(), c.pulse, 1e-12) << "t " << c.t << " of " << c.msPerBeat;
    }
}

namespace
{
// Makes a line read and write as a plain array that a clear zero-fills: called after every
// one-sample block, it turns the lazy clear that just happened (if any) into a literal one.
void literalClearAfterBlock (Kalvo::Delay::Line& line)
{
    if (line.written < line.bufferLength)
    {
        std::fill (line.buffer - 1, line.buffer + line.bufferLength, 0.0); // the slot before slot 0 repeats the last
        line.written = line.bufferLength;
    }
}
} // namespace

TEST (BeatReset, ConstantTimeClearIsBitIdenticalToAZeroFillInTheChain)
{
    // Two processors, the same noise, the same play head: both delays with feedback and damping,
    // resets on, 1/8. and 1/16t (both shorter than a beat, so echoes cross every clear). In one of
    // them every clear is turned into a literal zero fill of the whole line. Ten seconds at
    // 22.05 kHz: six with resets off (each 5 s line fills and wraps), then four with resets on,
    // a loop jump and a tempo change.
    const double rate = 22050.0;
    auto configure = [] (HalvexTovrinAudioProcessor& p) {
        auto& e = p.effect;
        e.masterMix = 0.7;
        e.delayReset = false; // on from six seconds in, once the lines have wrapped
        e.reverbReset = false;
        e.parallelActive = true;
        e.reverbActive = false;
        e.filterActive = false;
        e.duckerActive = false;
        e.distortionRouting = 3;
        e.setDelayOneTime (3);
        e.setDelayOneFeel (2);
        e.setDelayTwoTime (4);
        e.setDelayTwoFeel (1);
        e.delayOne.setFeedback (0.8);
        e.delayTwo.setFeedback (0.5);
        e.delayOne.lowPass.setFrequency (3000.0);
    };

    TestPlayHead playHead;
    playHead.bpm = 120.0;
    HalvexTovrinAudioProcessor lazy, literal;
    for (auto* p : { &lazy, &literal })
    {
        p->setPlayHead (&playHead);
        p->prepareToPlay (rate, 1);
    }
    auto linesOf = [] (KalvoEffect& e) {
        return std::array<Kalvo::Delay::Line*, 4> { &e.delayOne.left.line, &e.delayOne.right.line, &e.delayTwo.left.line, &e.delayTwo.right.line };
    };
    auto literalLines = [&] {
        for (auto* d : { &literal.effect.delayOne, &literal.effect.delayTwo })
        {
            literalClearAfterBlock (d->left.line);
            literalClearAfterBlock (d->right.line);
        }
    };
    literalLines();

    juce::AudioBuffer<float> a (2, 1), b (2, 1);
    juce::MidiBuffer midi;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const int total = (int) (10.0 * rate);
    int clears = 0;
    bool wrapped = false;
    for (int i = 0; i < total; ++i)
    {
        if (i == (int) (6.0 * rate))
            wrapped = lazy.effect.delayOne.left.line.written >= lazy.effect.delayOne.left.line.bufferLength;
        if (i == 1)
            for (auto* p : { &lazy, &literal })
                configure (*p);
        if (i == (int) (6.0 * rate))
            for (auto* p : { &lazy, &literal })
                p->effect.delayReset = p->effect.reverbReset = true;
        if (i == (int) (7.3 * rate))
            playHead.ppq -= 0.4; // loop jump
        if (i == (int) (8.1 * rate))
            playHead.bpm = 137.0;

        const float l = noise (rng), r = noise (rng);
        a.setSample (0, 0, l);
        a.setSample (1, 0, r);
        b.setSample (0, 0, l);
        b.setSample (1, 0, r);
        lazy.processBlock (a, midi);
        literal.processBlock (b, midi);
        clears += lazy.effect.delayOne.left.line.written == 0 ? 1 : 0;
        literalLines();
        playHead.advance (1, rate);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = a.getSample (ch, 0), y = b.getSample (ch, 0);
            ASSERT_EQ (std::memcmp (&x, &y, sizeof (float)), 0) << "sample " << i << " channel " << ch;
        }
        if (i % (int) rate == 0 || i == total - 1)
        {
            const auto x = linesOf (lazy.effect), y = linesOf (literal.effect);
            for (size_t k = 0; k < x.size(); ++k)
                for (int s = 0; s < x[k]->bufferLength; ++s)
                {
                    const double v = x[k]->slot (s), w = y[k]->buffer[(size_t) s];
                    ASSERT_EQ (std::memcmp (&v, &w, sizeof (double)), 0) << "line " << k << " slot " << s << " at sample " << i;
                }
        }
    }
    EXPECT_TRUE (wrapped) << "the first clear came after the line had filled";
    EXPECT_GE (clears, 8) << "four seconds at 120 and 137 bpm, plus the jump";
}
