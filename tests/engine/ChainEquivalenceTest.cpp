// The production chain against the chain written out literally (support/ChainLiteral.h): the same
// noise, the same parameter automation and the same transport, on every instruction-set path this
// processor can run (the baseline build and, where the processor has AVX2 and FMA, the wider
// one), each compared with the literal chain, not with the other path. The rule: every output
// sample within 1e-7 of the literal one; at the end of every block the meters' levels and held
// peaks within 0.01 dB, the clip lights, the peak holds' and the clip lights' counts equal (their
// decisions are taken on magnitudes, and the input side's magnitudes, held peaks and the bar
// phase and dry level queues are the literal ones bit for bit), every queue the same number of
// values in the same order, each within the audio rule (before its rounding to float); the
// reverbs' feedback gains within 1e-13 of the literal ones and their read positions the literal
// ones.
// One run per reverb type (the three and one out of range), distortion routing (the three and
// none) and wiring, with both beat resets on, with and without denormals flushed; and one per
// reverb type with the size, the time, the drive and the input gain moving hard and the ducker's
// key switching between the pulse and the input. Each run prints its largest error per path.
#include "engine/KalvoEffect.h"
#include "support/ChainLiteral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Parameter values in the units the callbacks receive, with the defaults of the parameter set
// (every section on).
struct Params
{
    float parallelActive = 1, delayActive = 1, delayReset = 1, delayGain = 0, delayDampFreq = 5000, delayOneActive = 1, delayOneTime = 4,
          delayOneFb = 25, delayTwoActive = 1, delayTwoTime = 3, delayTwoFb = 25, reverbActive = 1, reverbReset = 1, reverbGain = 0, reverbType = 0,
          reverbTime = 2.5f, reverbDiffusion = 50, reverbSize = 50, reverbDampFreq = 5000, distortionActive = 1, distortionGain = 0,
          distortionMix = 50, distortionRouting = 0, distortionType = 0, distortionDrive = 50, filterActive = 1, filterHPFFreq = 20, filterHPFRes = 0,
          filterHPFSlope = 1, filterLPFFreq = 635, filterLPFRes = 0, filterLPFSlope = 1, duckerActive = 1, duckerInput = 0, duckerThresh = -20,
          duckerRel = 250, duckerRatio = 3, duckerFilterFreq = 20, duckerMix = 100, masterMix = 50, masterWidth = 100, masterDryLock = 1,
          masterWetSolo = 0, masterLimiterActive = 1, masterInputGain = 0, masterOutputGain = 0, power = 1;
};

bool on (float v) { return v > 0.5f; }
double gain (float dB) { return std::pow (10.0, (double) dB / 20.0); }

// What the parameter callbacks write, for every parameter whose value differs from `before`
// (all of them when before is null), into either chain.
// One line per parameter where it fits, as the table of parameters reads.
// clang-format off
template <class Chain>
void apply (Chain& e, const Params& p, const Params* before)
{
#define CHANGED(name) (before == nullptr || before->name != p.name)
    auto setTime = [&] (float v, bool second) {
        static constexpr int feels[] = { 2, 0, 1 };
        const int index = (int) v;
        if ((unsigned) index > 8u)
            return;
        const int code = 2 + index / 3, feel = feels[index % 3];
        if (second)
        {
            e.setDelayTwoTime (code);
            e.setDelayTwoFeel (feel);
        }
        else
        {
            e.setDelayOneTime (code);
            e.setDelayOneFeel (feel);
        }
    };
    if (CHANGED (parallelActive)) e.parallelActive = on (p.parallelActive);
    if (CHANGED (delayActive)) e.delayActive = on (p.delayActive);
    if (CHANGED (delayReset)) e.delayReset = on (p.delayReset);
    if (CHANGED (delayGain)) e.delayGain = gain (p.delayGain);
    if (CHANGED (delayDampFreq))
    {
        e.delayOne.lowPass.setFrequency ((double) p.delayDampFreq);
        e.delayTwo.lowPass.setFrequency ((double) p.delayDampFreq);
    }
    if (CHANGED (delayOneActive)) e.delayOneActive = on (p.delayOneActive);
    if (CHANGED (delayOneTime)) setTime (p.delayOneTime, false);
    if (CHANGED (delayOneFb)) e.delayOne.setFeedback ((double) p.delayOneFb / 100.0);
    if (CHANGED (delayTwoActive)) e.delayTwoActive = on (p.delayTwoActive);
    if (CHANGED (delayTwoTime)) setTime (p.delayTwoTime, true);
    if (CHANGED (delayTwoFb)) e.delayTwo.setFeedback ((double) p.delayTwoFb / 100.0);
    if (CHANGED (reverbActive)) e.reverbActive = on (p.reverbActive);
    if (CHANGED (reverbReset)) e.reverbReset = on (p.reverbReset);
    if (CHANGED (reverbGain)) e.reverbGain = gain (p.reverbGain);
    if (CHANGED (reverbType)) e.reverbType = (int) p.reverbType;
    if (CHANGED (reverbTime))
    {
        const double t = (double) p.reverbTime;
        e.reverbFDN8.setLength (t);
        e.reverbAPL.decaySeconds = t;
        e.reverbSpring.decayMs = 1000.0 * t;
        e.reverbSpring.dirty = true;
    }
    if (CHANGED (reverbDiffusion)) e.diffuser.setGain (((double) p.reverbDiffusion * 0.7) / 100.0);
    if (CHANGED (reverbSize))
    {
        const double x = (double) p.reverbSize * 0.5;
        e.reverbFDN8.setRoomSize (x);
        e.reverbAPL.setRoomSize (x);
        e.reverbSpring.sizeTarget = std::pow (25.0, x / 100.0) * 0.2;
        e.reverbSpring.dirty = true;
    }
    if (CHANGED (reverbDampFreq))
    {
        e.reverbFDN8.setDampHi ((double) p.reverbDampFreq);
        e.reverbAPL.setDampHi ((double) p.reverbDampFreq);
        e.reverbSpring.setDampHi ((double) p.reverbDampFreq);
    }
    if (CHANGED (distortionActive)) e.distortionActive = on (p.distortionActive);
    if (CHANGED (distortionGain)) e.distortionGain = gain (p.distortionGain);
    if (CHANGED (distortionMix)) e.distortionMix = (double) p.distortionMix / 100.0;
    if (CHANGED (distortionRouting)) e.distortionRouting = (int) p.distortionRouting;
    if (CHANGED (distortionType)) e.distortionType = (int) p.distortionType;
    if (CHANGED (distortionDrive))
    {
        e.softClipper.drive = (double) p.distortionDrive / 100.0;
        e.hardClipper.drive = (double) p.distortionDrive / 100.0;
    }
    if (CHANGED (filterActive)) e.filterActive = on (p.filterActive);
    if (CHANGED (filterHPFFreq)) e.filterHPF.setFrequency ((double) p.filterHPFFreq);
    if (CHANGED (filterHPFRes)) e.filterHPF.setQ (((double) p.filterHPFRes / 100.0) * 4.5 + 0.5);
    if (CHANGED (filterHPFSlope)) e.filterHPF.order = (int) p.filterHPFSlope;
    if (CHANGED (filterLPFFreq)) e.filterLPF.setFrequency ((double) p.filterLPFFreq);
    if (CHANGED (filterLPFRes)) e.filterLPF.setQ (((double) p.filterLPFRes / 100.0) * 4.5 + 0.5);
    if (CHANGED (filterLPFSlope)) e.filterLPF.order = (int) p.filterLPFSlope;
    if (CHANGED (duckerActive)) e.duckerActive = on (p.duckerActive);
    if (CHANGED (duckerInput)) e.duckerInput = on (p.duckerInput);
    if (CHANGED (duckerThresh)) e.ducker.threshold = (double) p.duckerThresh;
    if (CHANGED (duckerRel)) e.ducker.setRelease ((double) p.duckerRel);
    if (CHANGED (duckerRatio)) e.ducker.ratio = (double) p.duckerRatio;
    if (CHANGED (duckerFilterFreq)) e.setDuckerFilterFrequency ((double) p.duckerFilterFreq);
    if (CHANGED (duckerMix)) e.duckerMix = (double) p.duckerMix / 100.0;
    if (CHANGED (masterMix)) e.masterMix = (double) p.masterMix / 100.0;
    if (CHANGED (masterWidth)) e.masterWidth = (100.0 - (double) p.masterWidth) / 100.0;
    if (CHANGED (masterDryLock)) e.masterDryLock = on (p.masterDryLock);
    if (CHANGED (masterWetSolo)) e.masterWetSolo = on (p.masterWetSolo);
    if (CHANGED (masterLimiterActive))
    {
        e.masterLimiterActive = on (p.masterLimiterActive);
        e.limiter.active = on (p.masterLimiterActive);
    }
    if (CHANGED (masterInputGain)) e.masterInputGain = gain (p.masterInputGain);
    if (CHANGED (masterOutputGain)) e.masterOutputGain = gain (p.masterOutputGain);
    if (CHANGED (power)) e.enabled = on (p.power);
#undef CHANGED
}
// clang-format on

// What the processor hands over from the play head at the start of a block.
template <class Chain>
void applyTransport (Chain& e, double bpm, double ppq, bool playing)
{
    e.delayOne.setBpm (bpm);
    e.delayTwo.setBpm (bpm);
    for (auto* t : { &e.barPhase, &e.beatPhase })
    {
        t->ppqPosition = ppq;
        t->numerator = 4.0;
        t->denominator = 4.0;
        t->bpm = bpm;
        t->isPlaying = playing;
        t->updatePosition();
    }
    if (bpm > 0.0)
        e.msPerBeat = 60000.0 / bpm;
}

bool same (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
bool same (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

constexpr double audioBound = 1.0e-7; // absolute peak, -140 dBFS
constexpr double meterBound = 0.01;   // dB

// A queued float within the audio rule: a value within the bound of the literal one, rounded.
bool withinRule (float got, float literal)
{
    const double step = std::max (std::abs ((double) literal), std::abs ((double) got)) * std::ldexp (1.0, -23);
    return std::abs ((double) got - (double) literal) <= audioBound + step;
}

// exact: bit for bit; otherwise within the audio rule.
template <typename T>
void expectQueue (KalvoEffect::DisplayFifo<T>& fifo, const std::vector<T>& literal, bool exact, const char* name, int block)
{
    std::vector<T> got ((size_t) fifo.getNumReady());
    const int n = fifo.pop (got.data(), (int) got.size());
    ASSERT_EQ ((size_t) n, literal.size()) << name << " block " << block;
    for (size_t i = 0; i < literal.size(); ++i)
    {
        if (exact)
            ASSERT_TRUE (same (got[i], literal[i])) << name << " value " << i << " block " << block << ": " << got[i] << " / " << literal[i];
        else
            ASSERT_TRUE (withinRule ((float) got[i], (float) literal[i]))
                << name << " value " << i << " block " << block << ": " << got[i] << " / " << literal[i];
    }
}

// Reverb type, distortion routing, parallel wiring, hard moves, a low rate with fast tempos.
using Case = std::tuple<int, int, bool, bool, bool>;

// The largest moves: size and time over their ranges, the drive and the input gain jumping, the
// ducker's key switched between the pulse and the input, every few blocks.
void moveHard (Params& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto within = [&] (float lo, float hi) { return lo + (hi - lo) * unit (rng); };
    if (unit (rng) < 0.5f)
        p.reverbSize = within (0.1f, 100.0f);
    if (unit (rng) < 0.5f)
        p.reverbTime = within (0.1f, 10.0f);
    if (unit (rng) < 0.5f)
        p.distortionDrive = within (0.0f, 100.0f);
    if (unit (rng) < 0.5f)
        p.masterInputGain = within (-24.0f, 24.0f);
    if (unit (rng) < 0.3f)
        p.duckerInput = p.duckerInput > 0.5f ? 0.0f : 1.0f;
}

// Randomly moving parameters: a few every block, width and mix always, switches now and then.
void automate (Params& p, std::mt19937& rng, int block)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto chance = [&] (float x) { return unit (rng) < x; };
    auto within = [&] (float lo, float hi) { return lo + (hi - lo) * unit (rng); };
    auto frequency = [&] { return 20.0f * std::pow (1000.0f, unit (rng)); };
    auto toggle = [] (float& v) { v = v > 0.5f ? 0.0f : 1.0f; };

    p.masterWidth = std::fmod (p.masterWidth + within (0.0f, 3.0f), 100.0f);
    p.masterMix = std::fmod (p.masterMix + within (0.0f, 2.0f), 100.0f);

    if (chance (0.05f))
        p.delayGain = within (-24.0f, 24.0f);
    if (chance (0.05f))
        p.delayDampFreq = frequency();
    if (chance (0.05f))
        p.delayOneFb = within (0.0f, 99.0f);
    if (chance (0.05f))
        p.delayTwoFb = within (0.0f, 99.0f);
    if (chance (0.03f))
        p.delayOneTime = (float) (int) within (0.0f, 9.0f);
    if (chance (0.03f))
        p.delayTwoTime = (float) (int) within (0.0f, 9.0f);
    if (chance (0.05f))
        p.reverbGain = within (-24.0f, 24.0f);
    if (chance (0.05f))
        p.reverbTime = within (0.1f, 10.0f);
    if (chance (0.05f))
        p.reverbDiffusion = within (0.0f, 100.0f);
    if (chance (0.03f))
        p.reverbSize = within (0.1f, 100.0f);
    if (chance (0.05f))
        p.reverbDampFreq = frequency();
    if (chance (0.05f))
        p.distortionGain = within (-48.0f, 0.0f);
    if (chance (0.05f))
        p.distortionMix = within (0.0f, 100.0f);
    if (chance (0.05f))
        p.distortionDrive = within (0.0f, 100.0f);
    if (chance (0.05f))
        p.filterHPFFreq = frequency();
    if (chance (0.05f))
        p.filterHPFRes = within (0.0f, 100.0f);
    if (chance (0.05f))
        p.filterLPFFreq = frequency();
    if (chance (0.05f))
        p.filterLPFRes = within (0.0f, 100.0f);
    if (chance (0.05f))
        p.duckerThresh = within (-60.0f, 0.0f);
    if (chance (0.05f))
        p.duckerRel = within (0.1f, 500.0f);
    if (chance (0.05f))
        p.duckerRatio = within (1.0f, 10.0f);
    if (chance (0.05f))
        p.duckerFilterFreq = frequency();
    if (chance (0.05f))
        p.duckerMix = within (0.0f, 100.0f);
    if (chance (0.03f))
        p.masterInputGain = within (-12.0f, 24.0f);
    if (chance (0.03f))
        p.masterOutputGain = within (-12.0f, 24.0f);

    // Switches: sections off and on again, the choices that are not part of the case.
    for (float* s :
         { &p.delayActive, &p.delayOneActive, &p.delayTwoActive, &p.reverbActive, &p.distortionActive, &p.filterActive, &p.duckerActive,
           &p.duckerInput, &p.masterDryLock, &p.masterWetSolo, &p.masterLimiterActive, &p.distortionType, &p.filterHPFSlope, &p.filterLPFSlope })
        if (chance (0.008f))
            toggle (*s);
    // Power off for a while once in each run.
    p.power = block >= 600 && block < 680 ? 0.0f : 1.0f;
}
} // namespace

// One production chain on one path, beside the literal one.
struct Production
{
    Production (KalvoEffect::Path path, double rate) : effect (std::make_unique<KalvoEffect>())
    {
        effect->usePath (path);
        effect->prepare ({ rate, 512, 2 });
    }

    std::unique_ptr<KalvoEffect> effect;
    double worst = 0.0; // largest output error
    double worstMeterDb = 0.0;
    double worstCoefficient = 0.0; // relative
    std::vector<double> left, right;
};

class ChainEquivalence : public ::testing::TestWithParam<Case>
{
};

TEST_P (ChainEquivalence, EveryPathStaysWithinTheRuleOfTheLiteralChain)
{
    const auto [reverbType, routing, parallel, hard, slowRate] = GetParam();
    // The cases share the rates out between them. At 11025 Hz and 2000 bpm and more the
    // diffuser's and the spring's shortest lines, some stage times of the hall and the shortest
    // note values of the delays are shorter than a chunk: their blocks then take the sample-by-
    // sample forms beside the blockwise ones.
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const double rate = slowRate ? 11025.0 : hard ? 48000.0 : rates[(reverbType + routing + (parallel ? 1 : 0)) % 3];
    // processBlock runs the chain with denormals flushed; the serial cases also run without that.
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (parallel)
        noDenormals.emplace();

    std::vector<Production> paths;
    paths.emplace_back (KalvoEffect::Path::baseline, rate);
    if (KalvoEffect::widePathAvailable())
        paths.emplace_back (KalvoEffect::Path::widest, rate);
    ASSERT_FALSE (paths[0].effect->runsWidePath());
    if (paths.size() > 1)
    {
        ASSERT_TRUE (paths[1].effect->runsWidePath());
    }
    auto literal = std::make_unique<ChainLiteral::Effect>();
    literal->prepare (rate);

    std::mt19937 rng ((unsigned) (1000 + reverbType * 100 + routing * 10 + (parallel ? 1 : 0) + (hard ? 5000 : 0) + (slowRate ? 9000 : 0)));
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    std::uniform_int_distribution<int> blockSize (1, 200);

    Params p;
    p.reverbType = (float) reverbType;
    p.distortionRouting = (float) routing;
    p.parallelActive = parallel ? 1.0f : 0.0f;
    // The serial cases start with the limiter and the ducker off: their mixes then sit at exactly
    // zero from the start (a glide to zero takes far longer than a run).
    p.masterLimiterActive = parallel ? 1.0f : 0.0f;
    p.duckerActive = parallel ? 1.0f : 0.0f;
    // Frequencies up to 20 kHz lie above the slow rate's Nyquist frequency, where the filters ring
    // at full gain and the signal grows far past where an absolute bound means anything.
    auto belowNyquist = [slow = slowRate, rate] (Params& q) {
        if (slow)
            for (float* f : { &q.delayDampFreq, &q.reverbDampFreq, &q.filterHPFFreq, &q.filterLPFFreq, &q.duckerFilterFreq })
                *f = std::min (*f, (float) (0.4 * rate));
    };
    belowNyquist (p);
    for (auto& path : paths)
        apply (*path.effect, p, nullptr);
    apply (*literal, p, nullptr);

    double bpm = slowRate ? 2000.0 : 120.0, ppq = 0.0;
    bool playing = true;
    // As many samples as 3 s at 44.1 kHz or more, so that a slow rate too reaches the loop jump,
    // the stopped stretch and the power switched off.
    const int total = (int) (3.0 * std::max (rate, 44100.0));
    int done = 0;
    int resets = 0, limiting = 0, clipLit = 0, powerOff = 0, mixedOut = 0, keyChanges = 0;
    bool lastKey = false;
    for (int block = 0; done < total; ++block)
    {
        const Params before = p;
        automate (p, rng, block);
        if (hard && block % 3 == 0)
            moveHard (p, rng);
        belowNyquist (p);
        for (auto& path : paths)
            apply (*path.effect, p, &before);
        apply (*literal, p, &before);
        keyChanges += (p.duckerInput > 0.5f) != lastKey ? 1 : 0;
        lastKey = p.duckerInput > 0.5f;

        // A loop jump, a tempo change and a stopped stretch within each run.
        if (block == 150)
            ppq -= 0.37;
        if (block == 260)
            bpm = slowRate ? 2400.0 : 137.0;
        playing = ! (block >= 330 && block < 360);
        for (auto& path : paths)
            applyTransport (*path.effect, bpm, ppq, playing);
        applyTransport (*literal, bpm, ppq, playing);

        // The block's input, through the literal chain sample by sample and through each
        // production chain as one block, as the processor hands it over.
        const int n = blockSize (rng);
        std::vector<double> inL ((size_t) n), inR ((size_t) n), litL ((size_t) n), litR ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            double x = noise (rng), y = noise (rng);
            const int at = done + i;
            if (at % (int) (rate / 2) > (int) (0.45 * rate)) // silence of both zero signs
                x = y = (at & 1) ? -0.0 : 0.0;
            else if (at % (int) (0.7 * rate) < (int) (0.02 * rate)) // loud enough for the limiter and the clip lights
                x *= 8.0, y *= -6.0;
            inL[(size_t) i] = litL[(size_t) i] = x;
            inR[(size_t) i] = litR[(size_t) i] = y;

            literal->sampleIndexInBlock = i;
            literal->process (litL[(size_t) i], litR[(size_t) i]);
            resets += literal->resetPending ? 1 : 0;
            limiting += literal->limiter.envelope > 0.0 && literal->limiter.active ? 1 : 0;
            clipLit += literal->clipDetector[0][1].clipped ? 1 : 0;
            powerOff += literal->enabled ? 0 : 1;
            mixedOut += (literal->limiterActiveSmoother.current == 0.0 ? 1 : 0) + (literal->duckerMixSmoother.current == 0.0 ? 1 : 0);
        }

        for (auto& path : paths)
        {
            auto& fast = *path.effect;
            path.left = inL;
            path.right = inR;
            fast.processBlock (path.left.data(), path.right.data(), n);
            const char* name = fast.runsWidePath() ? "wide" : "baseline";
            for (int i = 0; i < n; ++i)
            {
                const double err =
                    std::max (std::abs (path.left[(size_t) i] - litL[(size_t) i]), std::abs (path.right[(size_t) i] - litR[(size_t) i]));
                path.worst = std::max (path.worst, err);
                ASSERT_LE (err, audioBound) << name << " sample " << done + i << " (block " << block << "): " << path.left[(size_t) i] << " / "
                                            << litL[(size_t) i] << ", " << path.right[(size_t) i] << " / " << litR[(size_t) i];
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int m = 0; m < 2; ++m)
                {
                    const auto& got = fast;
                    const double levelErr = std::abs (got.levelMeter[ch][m].level - literal->levelMeter[ch][m].level);
                    const double peakErr = std::abs (got.maxDetector[ch][m].maxDb - literal->maxDetector[ch][m].maxDb);
                    path.worstMeterDb = std::max (path.worstMeterDb, std::max (levelErr, peakErr));
                    ASSERT_LE (levelErr, meterBound) << name << " level " << ch << m << " block " << block;
                    ASSERT_LE (peakErr, meterBound) << name << " peak " << ch << m << " block " << block;
                    if (m == 0) // the input's magnitudes are the literal ones
                    {
                        ASSERT_TRUE (same (got.maxDetector[ch][m].maxDb, literal->maxDetector[ch][m].maxDb)) << name << ch << m << " block " << block;
                    }
                    ASSERT_EQ (got.maxDetector[ch][m].counter, literal->maxDetector[ch][m].counter) << name << ch << m << " block " << block;
                    ASSERT_EQ (got.clipDetector[ch][m].clipped, literal->clipDetector[ch][m].clipped) << name << ch << m << " block " << block;
                    ASSERT_EQ (got.clipDetector[ch][m].counter, literal->clipDetector[ch][m].counter) << name << ch << m << " block " << block;
                }
            // The coefficients that recirculate stay within 1e-13 of the literal ones; the read
            // positions are the literal ones.
            {
                auto relative = [] (double got, double want) { return want == 0.0 ? std::abs (got) : std::abs (got - want) / std::abs (want); };
                double worstCoefficient = relative (fast.reverbAPL.feedbackGain, literal->reverbAPL.feedbackGain);
                for (int k = 0; k < 8; ++k)
                {
                    worstCoefficient = std::max (worstCoefficient, relative (fast.reverbFDN8.leftGains[k], literal->reverbFDN8.leftGains[k]));
                    worstCoefficient = std::max (worstCoefficient, relative (fast.reverbFDN8.rightGains[k], literal->reverbFDN8.rightGains[k]));
                    // The delay, whole samples and fraction: the lines differ in length, so their
                    // slot indices do.
                    const auto& line = fast.reverbFDN8.leftLines[k].line;
                    const auto& want = literal->reverbFDN8.leftLines[k];
                    const int wantWhole = (want.writeIndex - want.readIndex + want.bufferLength) % want.bufferLength;
                    ASSERT_TRUE (same (line.fraction, want.fraction) && line.whole == wantWhole) << name << " plate line " << k << " block " << block;
                }
                for (int c = 0; c < 6; ++c)
                {
                    worstCoefficient = std::max (worstCoefficient, relative (fast.reverbSpring.combs[c].gain, literal->reverbSpring.combs[c].gain));
                    ASSERT_TRUE (same (fast.reverbSpring.combs[c].line.fraction, literal->reverbSpring.combs[c].line.fraction))
                        << name << " spring comb " << c << " block " << block;
                }
                path.worstCoefficient = std::max (path.worstCoefficient, worstCoefficient);
                ASSERT_LE (worstCoefficient, 1.0e-13) << name << " block " << block;
            }

            expectQueue (fast.barPhaseFifo, literal->barPhaseQueue, true, "bar phase", block);
            expectQueue (fast.duckerGainFifo, literal->duckerGainQueue, false, "ducker gain", block);
            expectQueue (fast.dryLevelFifo, literal->dryLevelQueue, true, "dry level", block);
            expectQueue (fast.wetLevelFifo, literal->wetLevelQueue, false, "wet level", block);
            if (HasFatalFailure())
                return;
        }
        literal->barPhaseQueue.clear();
        literal->duckerGainQueue.clear();
        literal->dryLevelQueue.clear();
        literal->wetLevelQueue.clear();

        done += n;
        if (playing)
            ppq += n / rate * bpm / 60.0;
    }

    std::printf ("[ rule     ] reverb %d routing %d %s%s %.0f Hz: largest error", reverbType, routing, parallel ? "parallel" : "serial",
                 hard       ? " hard moves"
                 : slowRate ? " fast tempos"
                            : "",
                 rate);
    for (const auto& path : paths)
        std::printf (" %s %.3g (meters %.3g dB, gains %.3g)", path.effect->runsWidePath() ? "wide" : "baseline", path.worst, path.worstMeterDb,
                     path.worstCoefficient);
    std::printf ("\n");

    // The run went through what it is meant to cover.
    EXPECT_GE (resets, 4);
    EXPECT_GT (limiting, 0);
    EXPECT_GT (clipLit, 0);
    EXPECT_GT (powerOff, 0);
    if (! parallel)
    {
        EXPECT_GT (mixedOut, 0);
    }
    if (hard)
    {
        EXPECT_GE (keyChanges, 20);
    }
}

// Reverb type 0 hall, 1 plate, 2 spring, 7 none; routing 0 dry, 1 pre-filter, 2 post-filter, 3 none.
INSTANTIATE_TEST_SUITE_P (EveryReverbRoutingAndWiring, ChainEquivalence,
                          ::testing::Combine (::testing::Values (0, 1, 2, 7), ::testing::Values (0, 1, 2, 3), ::testing::Bool(),
                                              ::testing::Values (false), ::testing::Values (false)),
                          [] (const ::testing::TestParamInfo<Case>& test) {
                              return "reverb" + std::to_string (std::get<0> (test.param)) + "_routing" + std::to_string (std::get<1> (test.param))
                                     + (std::get<2> (test.param) ? "_parallel" : "_serial");
                          });

INSTANTIATE_TEST_SUITE_P (HardMoves, ChainEquivalence,
                          ::testing::Combine (::testing::Values (0, 1, 2), ::testing::Values (0), ::testing::Values (true), ::testing::Values (true),
                                              ::testing::Values (false)),
                          [] (const ::testing::TestParamInfo<Case>& test) { return "reverb" + std::to_string (std::get<0> (test.param)); });

INSTANTIATE_TEST_SUITE_P (SlowRateFastTempo, ChainEquivalence,
                          ::testing::Combine (::testing::Values (0, 1, 2), ::testing::Values (0), ::testing::Values (true), ::testing::Values (false),
                                              ::testing::Values (true)),
                          [] (const ::testing::TestParamInfo<Case>& test) { return "reverb" + std::to_string (std::get<0> (test.param)); });

namespace
{
struct BlockRun
{
    std::vector<double> left, right;
    std::vector<int> resetsArmedAt;
};

// The same noise through the chain in blocks of one size, every section on and both beat resets
// on, with the host's position at each block start worked out from the block's first sample, as
// hosts do, each block processed at once as the processor does.
BlockRun runInBlocks (double rate, int reverbType, int blockSize, int total)
{
    auto e = std::make_unique<KalvoEffect>();
    e->prepare ({ rate, (juce::uint32) blockSize, 2 });
    Params p;
    p.reverbType = (float) reverbType;
    apply (*e, p, nullptr);

    std::mt19937 rng (17);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    BlockRun run;
    constexpr double bpm = 120.0;
    for (int start = 0; start < total; start += blockSize)
    {
        applyTransport (*e, bpm, (double) start / rate * bpm / 60.0, true);
        // The whole block at once, as the processor hands it over.
        const int n = std::min (blockSize, total - start);
        std::vector<double> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = noise (rng);
            r[(size_t) i] = noise (rng);
        }
        e->processBlock (l.data(), r.data(), n);
        // A reset armed on sample j clears the lines after sample j + 1, which leaves them
        // holding the writes of the samples after that: where a clear fell in this block, its
        // count of writes tells j.
        const auto written = e->diffuser.left[0].line.written;
        if (written < n)
            run.resetsArmedAt.push_back (start + n - (int) written - 2);
        run.left.insert (run.left.end(), l.begin(), l.end());
        run.right.insert (run.right.end(), r.begin(), r.end());
    }
    return run;
}
} // namespace

// A real-time playback and an offline bounce of one session must sound the same, whatever block
// sizes the host uses. At 120 bpm every quarter note lands exactly on a sample at 48 and 44.1 kHz,
// so the beat decision is made on that sample itself, whichever block it falls in.
TEST (HostBlockSizes, TheOutputAndTheBeatResetsDoNotDependOnThem)
{
    for (double rate : { 48000.0, 44100.0 })
        for (int reverbType : { 0, 1, 2 })
        {
            const int total = (int) (1.1 * rate);
            const auto one = runInBlocks (rate, reverbType, 1, total);

            // Armed on each quarter note's own sample, so cleared on the next one.
            const int quarter = (int) (rate / 2.0);
            EXPECT_EQ (one.resetsArmedAt, (std::vector<int> { quarter, 2 * quarter })) << rate << " Hz, reverb " << reverbType;

            for (int blockSize : { 64, 1000, 1024 })
            {
                const auto other = runInBlocks (rate, reverbType, blockSize, total);
                double worst = 0.0;
                for (size_t i = 0; i < one.left.size(); ++i)
                    worst = std::max ({ worst, std::abs (other.left[i] - one.left[i]), std::abs (other.right[i] - one.right[i]) });
                EXPECT_LT (worst, 1e-9) << rate << " Hz, reverb " << reverbType << ", blocks of " << blockSize;
                EXPECT_EQ (other.resetsArmedAt, one.resetsArmedAt) << rate << " Hz, reverb " << reverbType << ", blocks of " << blockSize;
                std::printf ("blocks of %4d against blocks of 1, %5.0f Hz, reverb %d: largest difference %.3g\n", blockSize, rate, reverbType, worst);
            }
        }
}
