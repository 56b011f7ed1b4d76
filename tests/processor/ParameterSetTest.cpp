// The parameters as the processor registers them, their texts, and what each callback writes
// into the chain, seen through the processor's blocks.
#include "processor/ParameterSet.h"
#include "processor/PluginProcessor.h"
#include "support/SetParameter.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Checks the processor's parameter table against a written copy, then follows values from a
// parameter to the chain that processes audio. A test sets a parameter in plain units with
// setPlain, runs a block so that the queued callbacks fire, and then reads the public fields of
// the effect. Nothing may be read between those two steps, because the chain still holds the old
// setting until processBlock has run. The fixture below prepares a processor with a play head, and
// its empty block lets most tests apply changes without any signal. The last test sends real audio
// through instead.
struct ProcessorWithParameters
{
    // The play head is attached before prepareToPlay, so the processor has a tempo source from its
    // first block. The rate matters to tests that compute coefficients or sample positions by
    // hand.
    ProcessorWithParameters (double rate = 48000.0) : sampleRate (rate)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, 512);
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.parameterManager.apvts->getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // A block of no samples drains the updates and touches no audio.
    void applyNow()
    {
        juce::AudioBuffer<float> none (2, 0);
        juce::MidiBuffer midi;
        // Parameter changes wait in a queue that processBlock empties, so a test calls this after
        // setPlain and before it looks at the effect.
        processor.processBlock (none, midi);
    }

    double sampleRate;
    // Declared before the processor so that it is destroyed after it: the processor is handed this
    // object's address in the constructor.
    TestPlayHead playHead;
    HalvexTovrinAudioProcessor processor;
};

// Recomputes the delay length from the tempo, note value and feel stored in one channel's unit, so
// a test can compare milliseconds instead of codes.
double delayMs (const Kalvo::Delay::DelaySyncedUnit<5000>& unit)
{
    // At 120 bpm a beat lasts 60000 / 120 = 500 ms. A dotted quarter is then 500 * 1 * 1.5 = 750
    // ms, and an eighth triplet 500 * 0.5 * 2/3 = 166.67 ms.
    return (60000.0 / unit.bpm) * Kalvo::Delay::beatsForTimeCode (unit.timeCode) * Kalvo::Delay::factorForFeel (unit.feel);
}
} // namespace

// Position is part of the contract here: row i must match hostOrder[i], hostIndex and the
// processor's own parameter i. Adding, removing or moving a parameter means changing this table
// and the count together.
TEST (ParameterSet, FortyNineParametersInHostOrderWithTheirNamesKindsRangesAndDefaults)
{
    enum Kind
    {
        B,
        C,
        F
    };
    // Range and default are in plain units, not normalised. The default is compared after
    // converting the parameter's 0 to 1 value back.
    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, step, def;
        // For stepped ranges this is (end - start) / step + 1. A gain from -24 to 24 in steps of
        // 0.1 has 48 / 0.1 + 1 = 481, and a choice with indices 0 to 8 has 9.
        int steps;
    };
    // Choice ranges are their indices; steps as the host sees them (0 for a continuous float).
    const Row rows[] = {
        { "parallelActive", "Parallel Active", B, 0, 1, 1, 1, 2 },
        { "delayActive", "Delay Active", B, 0, 1, 1, 1, 2 },
        { "delayReset", "Delay Reset", B, 0, 1, 1, 1, 2 },
        { "delayGain", "Delay Gain", F, -24, 24, 0.1f, 0, 481 },
        { "delayDampFreq", "Delay Damp Freq", F, 20, 20000, 0, 5000, 0 },
        { "delayOneActive", "Delay One Active", B, 0, 1, 1, 1, 2 },
        { "delayOneTime", "Delay One Time", C, 0, 8, 1, 4, 9 },
        { "delayOneFb", "Delay One Feedback", F, 0, 99, 0.1f, 25, 991 },
        { "delayTwoActive", "Delay Two Active", B, 0, 1, 1, 1, 2 },
        { "delayTwoTime", "Delay Two Time", C, 0, 8, 1, 3, 9 },
        { "delayTwoFb", "Delay Two Feedback", F, 0, 99, 0.1f, 25, 991 },
        { "reverbActive", "Reverb Active", B, 0, 1, 1, 1, 2 },
        { "reverbReset", "Reverb Reset", B, 0, 1, 1, 1, 2 },
        { "reverbGain", "Reverb Gain", F, -24, 24, 0.1f, 0, 481 },
        { "reverbType", "Reverb Type", C, 0, 2, 1, 0, 3 },
        { "reverbTime", "Reverb Time", F, 0.1f, 10, 0.01f, 2.5f, 991 },
        { "reverbDiffusion", "Reverb Diffusion", F, 0, 100, 0.01f, 50, 10001 },
        { "reverbSize", "Reverb Size", F, 0.1f, 100, 0.01f, 50, 9991 },
        { "reverbDampFreq", "Reverb Damp Freq", F, 20, 20000, 0, 5000, 0 },
        { "distortionActive", "Distortion Active", B, 0, 1, 1, 0, 2 },
        { "distortionGain", "Distortion Gain", F, -48, 0, 0.1f, 0, 481 },
        { "distortionMix", "Distortion Mix", F, 0, 100, 0.1f, 50, 1001 },
        { "distortionRouting", "Distortion Routing", C, 0, 2, 1, 0, 3 },
        { "distortionType", "DIstortion Type", C, 0, 1, 1, 0, 2 },
        { "distortionDrive", "Distortion Drive", F, 0, 100, 0.1f, 50, 1001 },
        { "filterActive", "Filter Active", B, 0, 1, 1, 1, 2 },
        { "filterHPFFreq", "Filter HPF Freq", F, 20, 20000, 0, 20, 0 },
        { "filterHPFRes", "Filter HPF Res", F, 0, 100, 0.1f, 0, 1001 },
        { "filterHPFSlope", "Filter HPF Slope", C, 0, 1, 1, 0, 2 },
        { "filterLPFFreq", "Filter LPF Freq", F, 20, 20000, 0, 635, 0 },
        { "filterLPFRes", "Filter LPF Res", F, 0, 100, 0.1f, 0, 1001 },
        { "filterLPFSlope", "Filter LPF Slope", C, 0, 1, 1, 0, 2 },
        { "duckerActive", "Ducker Active", B, 0, 1, 1, 1, 2 },
        { "duckerInput", "Master Input", B, 0, 1, 1, 0, 2 },
        { "duckerThresh", "Ducker Threshold", F, -60, 0, 0.01f, -20, 6001 },
        { "duckerRel", "Ducker Release", F, 0.1f, 500, 0.01f, 250, 49991 },
        { "duckerRatio", "Ducker Ratio", F, 1, 10, 0.01f, 3, 901 },
        { "duckerFilterFreq", "Ducker SC HPF Freq", F, 20, 20000, 0, 20, 0 },
        { "duckerMix", "Ducker Mix", F, 0, 100, 0.1f, 100, 1001 },
        { "masterMix", "Master Mix", F, 0, 100, 0.1f, 20, 1001 },
        { "masterWidth", "Master Width", F, 0, 100, 0.1f, 100, 1001 },
        { "masterDryLock", "Master Dry Lock", B, 0, 1, 1, 1, 2 },
        { "masterWetSolo", "MasterWetSolo", B, 0, 1, 1, 0, 2 },
        { "masterLimiterActive", "Master Limiter Active", B, 0, 1, 1, 0, 2 },
        { "masterInputGain", "Master Input Gain", F, -48, 48, 0.01f, 0, 9601 },
        { "masterOutputGain", "Master Output Gain", F, -48, 48, 0.01f, 0, 9601 },
        { "power", "Power", B, 0, 1, 1, 1, 2 },
        { "host_bypass", "Host Bypass", B, 0, 1, 1, 0, 2 },
        { "feedbackLink", "Feedback Link", B, 0, 1, 1, 1, 2 },
    };

    // The ID table holds the 49 of this table, in its order, and the host sees them so.
    ASSERT_EQ (ParameterIDs::count, 49);
    // Must stop the test on a mismatch, since the loop below indexes rows up to
    // ParameterIDs::count.
    ASSERT_EQ ((int) std::size (rows), ParameterIDs::count);
    HalvexTovrinAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), ParameterIDs::count);

    for (int i = 0; i < ParameterIDs::count; ++i)
    {
        const auto& row = rows[i];
        EXPECT_STREQ (ParameterIDs::hostOrder[i], row.id) << i;
        EXPECT_EQ (ParameterIDs::hostIndex (row.id), i) << row.id;
        // The processor hands out base class pointers. The ID and the normalisable range exist
        // only on the ranged type, so a failed cast ends the test before it is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << i;
        EXPECT_EQ (p->paramID, row.id) << i;
        EXPECT_EQ (p->getName (100), row.name) << row.id;
        EXPECT_TRUE (p->getLabel().isEmpty()) << row.id;
        EXPECT_EQ (p->getParameterIndex(), i);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.step) << row.id;
        // The tolerance is 0.001 for defaults up to 1, including negative ones, and grows with
        // larger defaults: 5000 Hz may be off by 5 Hz, which leaves room for float error in the
        // frequency mapping.
        EXPECT_NEAR (range.convertFrom0to1 (p->getDefaultValue()), row.def, 1e-3f * std::max (1.0f, row.def)) << row.id;
        if (row.steps > 0)
            EXPECT_EQ (p->getNumSteps(), row.steps) << row.id;
        else
            EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps()) << row.id;

        // The concrete class is checked as well as the range, because a two-entry choice and a
        // switch share the same range 0 to 1 and the same two steps.
        switch (row.kind)
        {
            case B: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr) << row.id; break;
            case C: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr) << row.id; break;
            case F: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr) << row.id; break;
        }

        const auto& record = processor.parameterManager.paramMap.at (row.id);
        // The link marks its three records; only float parameters carry the flag to the host.
        const bool linked = juce::StringArray ({ ParameterIDs::delayOneFb, ParameterIDs::delayTwoFb, ParameterIDs::feedbackLink }).contains (row.id);
        EXPECT_EQ (record.isMetaParameter, linked) << row.id;
        // So the two feedback parameters report true to the host, while feedbackLink, a bool,
        // reports false although its record is marked.
        EXPECT_EQ (p->isMetaParameter(), linked && row.kind == F) << row.id;
        EXPECT_TRUE (record.callback != nullptr) << row.id;
        EXPECT_TRUE (record.loadFromPreset) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
    }

    // Skews: 0 dB in the middle of the gains is linear; 2.5 s in the middle of the reverb time.
    EXPECT_EQ (processor.parameterManager.paramMap.at (ParameterIDs::delayGain).range.skew, 1.0f);
    // The skew that puts 2.5 at the centre of 0.1 to 10 is ln(0.5) / ln((2.5 - 0.1) / (10 - 0.1)),
    // about 0.48914. The next check goes the other way and turns 0.5 back into 2.5 s.
    EXPECT_EQ (processor.parameterManager.paramMap.at (ParameterIDs::reverbTime).range.skew, 0.4891424775123596f);
    EXPECT_NEAR (processor.parameterManager.apvts->getParameter (ParameterIDs::reverbTime)->convertFrom0to1 (0.5f), 2.5f, 1e-3f);

    const auto& choice = processor.parameterManager.paramMap.at (ParameterIDs::delayOneTime).choices;
    // Each note value takes three entries, dotted, straight, triplet, so index 4 is a straight
    // eighth. The delay tests further down rely on these positions.
    EXPECT_EQ (choice.joinIntoString (","), "1/4.,1/4,1/4t,1/8.,1/8,1/8t,1/16.,1/16,1/16t");
}

TEST (ParameterSet, TextsAndTheFrequencyMapping)
{
    using namespace ParameterSet;
    struct TextCase
    {
        // A std::function lets one table hold both the free functions and the formatters taken
        // from the parameter records.
        std::function<juce::String (float, int)> fn;
        float value;
        const char* text;
    };
    HalvexTovrinAudioProcessor processor;
    const auto release = processor.parameterManager.paramMap.at (ParameterIDs::duckerRel).valueToText;
    const auto gain = processor.parameterManager.paramMap.at (ParameterIDs::delayGain).valueToText;
    // Percentages, milliseconds and plain hertz drop their fraction towards zero, so 99.9 shows 99
    // and -12.7 shows -12. Gains are rounded to one decimal, so -3.26 shows -3.3. From 1000 Hz the
    // text changes to kHz with one decimal, while 999.9 still shows as 999 Hz.
    const TextCase texts[] = {
        { percentToText, 99.9f, "99 %" },
        { percentToText, 0.04f, "0 %" },
        { percentToText, -12.7f, "-12 %" },
        { release, 0.1f, "0 ms" },
        { release, 249.99f, "249 ms" },
        { frequencyToText, 999.9f, "999 Hz" },
        { frequencyToText, 1000, "1.0 kHz" },
        { frequencyToText, 12345, "12.3 kHz" },
        { frequencyToText, 20000, "20.0 kHz" },
        { frequencyToText, 20, "20 Hz" },
        { gain, -3.26f, "-3.3 dB" },
        { gain, 0.0f, "0.0 dB" },
    };
    // The second argument is JUCE's maximum text length. Passing 0 must still give the full text.
    for (const auto& c : texts)
        EXPECT_EQ (c.fn (c.value, 0), c.text) << c.value;

    // What the frequency texts show reads back as the same frequency.
    struct ReadCase
    {
        const char* text;
        float hz;
    };
    // A k in either case multiplies by 1000, with or without Hz after it. A number without a unit
    // is hertz, leading spaces and exponents are accepted, and text without a number reads as 0.
    for (const auto& c :
         { ReadCase { "5.0 kHz", 5000.0f }, ReadCase { "5k", 5000.0f }, ReadCase { " 12.3KHZ", 12300.0f }, ReadCase { "999 Hz", 999.0f },
           ReadCase { "440", 440.0f }, ReadCase { "1e3 Hz", 1000.0f }, ReadCase { "-", 0.0f }, ReadCase { "kHz", 0.0f } })
        EXPECT_FLOAT_EQ (frequencyFromText (c.text), c.hz) << c.text;

    auto* lpf = processor.parameterManager.apvts->getParameter (ParameterIDs::filterLPFFreq);
    for (float hz : { 20.0f, 632.4555f, 5000.0f, 12300.0f, 20000.0f })
    {
        const auto shown = lpf->getText (lpf->convertTo0to1 (hz), 0);
        // One percent covers the digits the text drops: 632.4555 Hz is shown as 632 Hz, an error
        // of 0.46 where 6.3 is allowed.
        EXPECT_NEAR (lpf->convertFrom0to1 (lpf->getValueForText (shown)), hz, hz * 0.01f) << shown;
    }
    EXPECT_NEAR (lpf->convertFrom0to1 (lpf->getValueForText ("5.0 kHz")), 5000.0f, 0.01f);

    // Frequencies outside the range are held at its ends, so 10 Hz maps to 0 and 30000 Hz to 1.
    EXPECT_EQ (frequencyTo0To1 (20, 20000, 10), 0.0f);
    EXPECT_EQ (frequencyTo0To1 (20, 20000, 30000), 1.0f);
    EXPECT_EQ (frequencyFrom0To1 (20, 20000, 0), 20.0f);
    EXPECT_NEAR (frequencyFrom0To1 (20, 20000, 1), 20000.0f, 0.01f);
    // Kept apart from the near check above, because float rounding at the top must not yield a
    // frequency beyond the range.
    EXPECT_LE (frequencyFrom0To1 (20, 20000, 1), 20000.0f);
    // The mapping is logarithmic, so the halfway point is the geometric mean: sqrt(20 * 20000) =
    // 632.4555 Hz.
    EXPECT_NEAR (frequencyFrom0To1 (20, 20000, 0.5f), 632.4555f, 1e-3f);
    // The position is ln(hz / 20) / ln(20000 / 20). For 635 Hz that is 3.4579 / 6.9078 = 0.50058.
    EXPECT_NEAR (frequencyTo0To1 (20, 20000, 635), 0.50058f, 1e-5f);
    EXPECT_NEAR (frequencyTo0To1 (20, 20000, 5000), 0.79931f, 1e-5f);
}

// No parameter is moved here. The chain fields are spoiled by hand, and the first block must still
// push the registered defaults over them.
TEST (ParameterCallbacks, FirstBlockAppliesEveryParameterWhateverTheChainHeld)
{
    ProcessorWithParameters t;
    auto& e = t.processor.effect;
    // Construction values the defaults must overwrite.
    e.reverbType = 1;
    // These values differ from what the defaults produce. With an equal value, a callback that
    // never ran would go unnoticed.
    e.delayReset = false;
    e.distortionActive = true;
    e.distortionMix = 1.0;
    e.masterMix = 1.0;
    e.masterDryLock = false;
    e.masterWidth = 0.5;
    e.limiter.active = true;
    e.ducker.threshold = 0.0;
    e.ducker.ratio = 1.0;
    e.filterLPF.order = 1;
    e.delayOne.setFeedback (0.0);
    e.reverbSpring.sizeTarget = 1.0;
    e.diffuser.setGain (0.0);
    e.enabled = false;

    t.applyNow();

    EXPECT_EQ (e.reverbType, 0);
    EXPECT_TRUE (e.delayReset);
    EXPECT_FALSE (e.distortionActive);
    EXPECT_DOUBLE_EQ (e.distortionMix, 0.5);
    EXPECT_DOUBLE_EQ (e.masterMix, 0.2);
    EXPECT_TRUE (e.masterDryLock);
    // Width runs the opposite way in the chain: the default of 100 gives 0.0, and a parameter
    // value of 0 gives 1.0.
    EXPECT_DOUBLE_EQ (e.masterWidth, 0.0);
    EXPECT_FALSE (e.limiter.active);
    EXPECT_DOUBLE_EQ (e.ducker.threshold, -20.0);
    EXPECT_DOUBLE_EQ (e.ducker.ratio, 3.0);
    EXPECT_DOUBLE_EQ (e.ducker.releaseMs, 250.0);
    EXPECT_EQ (e.filterLPF.order, 0);
    EXPECT_NEAR (e.filterLPF.stages[0].settings.frequency, 635.0, 1e-3);
    EXPECT_DOUBLE_EQ (e.delayOne.left.feedback, 0.25);
    EXPECT_DOUBLE_EQ (e.delayTwo.right.feedback, 0.25);
    // The size does not map linearly to this target: 50 gives 0.4472136, the square root of 0.2,
    // while 100 gives 1.0.
    EXPECT_NEAR (e.reverbSpring.sizeTarget, 0.4472136, 1e-6);
    // Diffusion scales to a largest gain of 0.7, so the default of 50 gives 0.7 * 0.5 = 0.35. The
    // first left and the last checked right stage show that both channels receive it.
    EXPECT_DOUBLE_EQ (e.diffuser.left[0].gain, 0.35);
    EXPECT_DOUBLE_EQ (e.diffuser.right[2].gain, 0.35);
    EXPECT_TRUE (e.enabled);
    // Delay one defaults to index 4, a straight eighth, and delay two to index 3, a dotted eighth.
    // Both share time code 3 and differ only in feel, 0 against 2.
    EXPECT_EQ (e.delayOne.left.timeCode, 3);
    EXPECT_EQ (e.delayOne.left.feel, 0);
    EXPECT_EQ (e.delayTwo.left.timeCode, 3);
    EXPECT_EQ (e.delayTwo.left.feel, 2);
    // One block has to empty the queue completely, even when it carries the whole initial set.
    EXPECT_EQ (t.processor.parameterManager.audioFifo.getNumPending(), 0);
}

TEST (ParameterCallbacks, EachCallbackWritesItsSettingIntoTheChain)
{
    // The value is in the parameter's plain units, and check reads the effect once the change has
    // been applied.
    struct Case
    {
        const char* id;
        float value;
        std::function<void (HalvexTovrinAudioProcessor&)> check;
    };
    using P = HalvexTovrinAudioProcessor;
    const Case cases[] = {
        { ParameterIDs::parallelActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.parallelActive); } },
        { ParameterIDs::delayActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.delayActive); } },
        { ParameterIDs::delayReset, 0, [] (P& p) { EXPECT_FALSE (p.effect.delayReset); } },
        { ParameterIDs::delayGain, -6, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.delayGain, std::pow (10.0, -6.0 / 20.0)); } },
        { ParameterIDs::delayDampFreq, 2000,
          [] (P& p) {
              EXPECT_NEAR (p.effect.delayOne.lowPass.settings.frequency, 2000.0, 1e-2);
              EXPECT_NEAR (p.effect.delayTwo.lowPass.settings.frequency, 2000.0, 1e-2);
          } },
        { ParameterIDs::delayOneActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.delayOneActive); } },
        { ParameterIDs::delayOneFb, 99,
          [] (P& p) {
              EXPECT_NEAR (p.effect.delayOne.left.feedback, 0.99, 1e-6);
              EXPECT_NEAR (p.effect.delayOne.right.feedback, 0.99, 1e-6);
              // Only delay one is set in this case. The link is on by default, so delay two has to
              // follow.
              EXPECT_NEAR (p.effect.delayTwo.left.feedback, 0.99, 1e-6) << "the link moved delay two";
          } },
        { ParameterIDs::delayTwoActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.delayTwoActive); } },
        { ParameterIDs::reverbActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.reverbActive); } },
        { ParameterIDs::reverbReset, 0, [] (P& p) { EXPECT_FALSE (p.effect.reverbReset); } },
        { ParameterIDs::reverbGain, 6, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.reverbGain, std::pow (10.0, 6.0 / 20.0)); } },
        { ParameterIDs::reverbType, 2, [] (P& p) { EXPECT_EQ (p.effect.reverbType, 2); } },
        { ParameterIDs::reverbTime, 4,
          [] (P& p) {
              // One time in seconds feeds three reverbs that store it in different units: 4
              // becomes 4000 ms in two of them and stays 4.0 s in the third.
              EXPECT_NEAR (p.effect.reverbFDN8.lengthMs, 4000.0, 1e-3);
              EXPECT_NEAR (p.effect.reverbAPL.decaySeconds, 4.0, 1e-6);
              EXPECT_NEAR (p.effect.reverbSpring.decayMs, 4000.0, 1e-3);
              EXPECT_TRUE (p.effect.reverbSpring.dirty);
          } },
        { ParameterIDs::reverbDiffusion, 100, [] (P& p) { EXPECT_NEAR (p.effect.diffuser.left[2].gain, 0.7, 1e-12); } },
        { ParameterIDs::reverbSize, 100,
          [] (P& p) {
              EXPECT_NEAR (p.effect.reverbSpring.sizeTarget, 1.0, 1e-12);
              EXPECT_NEAR (p.effect.reverbAPL.roomSize, 50.0, 1e-12);
              EXPECT_TRUE (p.effect.reverbSpring.dirty);
          } },
        { ParameterIDs::distortionActive, 1, [] (P& p) { EXPECT_TRUE (p.effect.distortionActive); } },
        { ParameterIDs::distortionGain, -20, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.distortionGain, 0.1); } },
        { ParameterIDs::distortionMix, 30, [] (P& p) { EXPECT_NEAR (p.effect.distortionMix, 0.3, 1e-6); } },
        { ParameterIDs::distortionRouting, 2, [] (P& p) { EXPECT_EQ (p.effect.distortionRouting, 2); } },
        { ParameterIDs::distortionType, 1, [] (P& p) { EXPECT_EQ (p.effect.distortionType, 1); } },
        { ParameterIDs::distortionDrive, 80,
          [] (P& p) {
              // Both clippers receive the drive, whichever distortion type is selected, so
              // changing the type later needs no new drive value.
              EXPECT_NEAR (p.effect.softClipper.drive, 0.8, 1e-6);
              EXPECT_NEAR (p.effect.hardClipper.drive, 0.8, 1e-6);
          } },
        { ParameterIDs::filterActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.filterActive); } },
        { ParameterIDs::filterHPFFreq, 1000,
          [] (P& p) {
              for (auto& s : p.effect.filterHPF.stages)
                  EXPECT_NEAR (s.settings.frequency, 1000.0, 1e-2);
          } },
        { ParameterIDs::filterHPFRes, 100,
          [] (P& p) {
              // Resonance 100 gives a q of 5.0 in every stage. The low pass case below covers the
              // other end, where 0 gives 0.5.
              for (auto& s : p.effect.filterHPF.stages)
                  EXPECT_DOUBLE_EQ (s.settings.q, 5.0);
          } },
        { ParameterIDs::filterHPFSlope, 1, [] (P& p) { EXPECT_EQ (p.effect.filterHPF.order, 1); } },
        { ParameterIDs::filterLPFFreq, 8000, [] (P& p) { EXPECT_NEAR (p.effect.filterLPF.stages[3].settings.frequency, 8000.0, 0.1); } },
        { ParameterIDs::filterLPFRes, 0, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.filterLPF.stages[0].settings.q, 0.5); } },
        { ParameterIDs::filterLPFSlope, 1, [] (P& p) { EXPECT_EQ (p.effect.filterLPF.order, 1); } },
        { ParameterIDs::duckerActive, 0, [] (P& p) { EXPECT_FALSE (p.effect.duckerActive); } },
        { ParameterIDs::duckerInput, 1, [] (P& p) { EXPECT_TRUE (p.effect.duckerInput); } },
        { ParameterIDs::duckerThresh, -35.5f, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.ducker.threshold, -35.5); } },
        { ParameterIDs::duckerRel, 100,
          [] (P& p) {
              EXPECT_DOUBLE_EQ (p.effect.ducker.releaseMs, 100.0);
              // Depends on the fixture's default rate: 100 ms at 48000 Hz is 4800 samples, so the
              // expected coefficient is 1 - exp(-4.605 / 4800), about 0.00096.
              EXPECT_DOUBLE_EQ (p.effect.ducker.releaseCoef, 1.0 - std::exp (-4.605 / (100.0 * 0.001 * 48000.0)));
          } },
        { ParameterIDs::duckerRatio, 7, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.ducker.ratio, 7.0); } },
        { ParameterIDs::duckerFilterFreq, 150, [] (P& p) { EXPECT_NEAR (p.effect.duckerFilterSettings.frequency, 150.0, 1e-3); } },
        { ParameterIDs::duckerMix, 40, [] (P& p) { EXPECT_NEAR (p.effect.duckerMix, 0.4, 1e-6); } },
        { ParameterIDs::masterMix, 100, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.masterMix, 1.0); } },
        { ParameterIDs::masterWidth, 0, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.masterWidth, 1.0); } },
        { ParameterIDs::masterDryLock, 0, [] (P& p) { EXPECT_FALSE (p.effect.masterDryLock); } },
        { ParameterIDs::masterWetSolo, 1, [] (P& p) { EXPECT_TRUE (p.effect.masterWetSolo); } },
        { ParameterIDs::masterLimiterActive, 1,
          [] (P& p) {
              // One switch writes two flags, one on the effect and one on the limiter itself, and
              // they must agree.
              EXPECT_TRUE (p.effect.masterLimiterActive);
              EXPECT_TRUE (p.effect.limiter.active);
          } },
        { ParameterIDs::masterInputGain, 12, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.masterInputGain, std::pow (10.0, 12.0 / 20.0)); } },
        { ParameterIDs::masterOutputGain, -48, [] (P& p) { EXPECT_DOUBLE_EQ (p.effect.masterOutputGain, std::pow (10.0, -48.0 / 20.0)); } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps settings from leaking between them. The first
        // applyNow clears the initial defaults out of the queue, so the second applies only the
        // change under test.
        ProcessorWithParameters t;
        t.applyNow();
        setPlain (t.processor.parameterManager, c.id, c.value);
        t.applyNow();
        // The checks do not print the parameter's ID themselves, so the trace names the case that
        // failed.
        SCOPED_TRACE (c.id);
        c.check (t.processor);
    }
}

TEST (ParameterCallbacks, PowerAndHostBypassKeepOneRuleWhicheverRunsLast)
{
    ProcessorWithParameters t;
    t.applyNow();
    auto& p = t.processor;
    struct Step
    {
        const char* id;
        float value;
        bool enabled;
    };
    // The state carries over from step to step, so the order matters. Power returns in the third
    // step while bypass is still on, and the effect must stay off until the fourth step lifts the
    // bypass.
    const Step steps[] = { { ParameterIDs::power, 0, false },      { ParameterIDs::host_bypass, 1, false }, { ParameterIDs::power, 1, false },
                           { ParameterIDs::host_bypass, 0, true }, { ParameterIDs::host_bypass, 1, false }, { ParameterIDs::host_bypass, 0, true } };
    for (const auto& s : steps)
    {
        setPlain (t.processor.parameterManager, s.id, s.value);
        t.applyNow();
        EXPECT_EQ (p.effect.enabled, s.enabled) << s.id << " " << s.value;
        EXPECT_EQ (p.effect.enabled, p.powerOn && ! p.hostBypass);
    }
    // The host must be given this same parameter as its bypass control, otherwise its bypass
    // button would not reach the rule tested above.
    EXPECT_EQ (p.getBypassParameter(), p.parameterManager.apvts->getParameter (ParameterIDs::host_bypass));
}

TEST (ParameterCallbacks, DelayTimeChoicesAt120Bpm)
{
    ProcessorWithParameters t;
    t.applyNow();
    struct Case
    {
        int index;
        double ms;
    };
    // A quarter at 120 bpm is 500 ms. Index 0 is dotted, 500 * 1.5 = 750, and index 8 is a
    // sixteenth triplet, 125 * 2/3 = 83.33. That last value is also what the out-of-range check
    // below expects to find.
    for (const auto& c :
         { Case { 0, 750.0 }, Case { 1, 500.0 }, Case { 2, 1000.0 / 3.0 }, Case { 4, 250.0 }, Case { 5, 500.0 / 3.0 }, Case { 8, 250.0 / 3.0 } })
    {
        setPlain (t.processor.parameterManager, ParameterIDs::delayOneTime, (float) c.index);
        setPlain (t.processor.parameterManager, ParameterIDs::delayTwoTime, (float) c.index);
        t.applyNow();
        EXPECT_NEAR (delayMs (t.processor.effect.delayOne.left), c.ms, 1e-9) << c.index;
        EXPECT_NEAR (delayMs (t.processor.effect.delayOne.right), c.ms, 1e-9) << c.index;
        EXPECT_NEAR (delayMs (t.processor.effect.delayTwo.left), c.ms, 1e-9) << c.index;
    }

    // An index outside the nine choices changes nothing.
    auto& e = t.processor.effect;
    auto& delayOneTime = t.processor.parameterRecords[(size_t) ParameterIDs::hostIndex (ParameterIDs::delayOneTime)];
    // The callback is called directly because the parameter's own range, 0 to 8, would not let 9
    // or -1 through.
    delayOneTime.callback (9.0f);
    delayOneTime.callback (-1.0f);
    EXPECT_NEAR (delayMs (e.delayOne.left), 250.0 / 3.0, 1e-9);
}

TEST (ParameterCallbacks, AnImpulseComesBackOnceAfterAnEighthNoteAt120Bpm)
{
    // At 44100 Hz an eighth at 120 bpm is 250 ms, exactly 11025 samples, so the echo falls on a
    // whole sample.
    ProcessorWithParameters t (44100.0);
    t.playHead.bpm = 120.0;
    // One delay, no feedback, only the processed signal, no section that colours it.
    const std::pair<const char*, float> settings[] = {
        { ParameterIDs::delayOneTime, 4 }, { ParameterIDs::delayOneFb, 0 },    { ParameterIDs::delayTwoActive, 0 }, { ParameterIDs::delayReset, 0 },
        { ParameterIDs::reverbActive, 0 }, { ParameterIDs::reverbReset, 0 },   { ParameterIDs::filterActive, 0 },   { ParameterIDs::duckerActive, 0 },
        { ParameterIDs::masterMix, 100 },  { ParameterIDs::masterWetSolo, 1 },
    };
    for (const auto& [id, value] : settings)
        setPlain (t.processor.parameterManager, id, value);

    const int block = 441;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const int settle = 100; // two seconds for every smoother
    // The first 100 blocks carry silence while the settings take hold. The 60 after them are
    // recorded, 60 * 441 = 26460 samples, which is long enough to reach the place where a second
    // echo would fall.
    for (int b = 0; b < settle + 60; ++b)
    {
        // processBlock writes its output into the same buffer, so without clearing, each block's
        // output would become the next block's input.
        buffer.clear();
        if (b == settle)
        {
            // The impulse sits on the first sample of the first recorded block, so an index into
            // out is the number of samples since the impulse.
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        t.processor.processBlock (buffer, midi);
        // The play head moves on by exactly the samples just processed, which keeps the song
        // position in step with the audio.
        t.playHead.advance (block, 44100.0);
        if (b >= settle)
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
    }

    // The impulse itself passes the switched-off reverb's dry path at 0.
    ASSERT_GT (out.size(), 22051u);
    EXPECT_GT (std::abs (out[11025]), 0.5f);
    for (size_t i = 1; i < out.size(); ++i)
        if (i != 11025)
        {
            // An assert rather than an expect, so that a wrong delay stops at the first stray
            // sample instead of reporting thousands.
            ASSERT_LT (std::abs (out[i]), 1e-4f) << "sample " << i;
        }
}
