// The parameters in host order, each declared once: ID (its named constant, ParameterIDs.h), name,
// kind, range, default, label, text function and the callback that writes its value into the chain
// on the audio thread.
#include "ParameterSet.h"

#include "PluginProcessor.h"

#include <cmath>

namespace ParameterSet
{
// The cast drops the decimals instead of rounding, so 99.9 reads "99 %" even where the parameter
// moves in steps of 0.1 or 0.01.
juce::String percentToText (float value, int) { return juce::String ((int) value) + " %"; }

// From 1000 up the text keeps one decimal in kHz, so 1234 reads "1.2 kHz"; below that the decimals
// are cut and 999.9 reads "999 Hz".
juce::String frequencyToText (float value, int)
{
    if (value >= 1000.0f)
        return juce::String ((double) (value / 1000.0f), 1) + " kHz";
    return juce::String ((int) value) + " Hz";
}

// Reverses frequencyToText up to the digits that text dropped: "1.2 kHz" gives 1200, whatever the
// exact value was. Text without a number gives 0, and the result is not clamped to a range here.
float frequencyFromText (const juce::String& text)
{
    // The scan below starts at index 0 and stops at the first character that cannot belong to a
    // number, so leading blanks have to go first.
    const auto trimmed = text.trimStart();
    const float number = ParameterManager::leadingNumber (trimmed);

    // What follows the number: skip its digits, sign, point and exponent, then blanks.
    int i = 0;
    const int n = trimmed.length();
    // An e counts as an exponent only straight after a digit, so "1e3 Hz" is skipped up to the
    // blank. This loop only finds where the unit starts; the number itself comes from
    // leadingNumber.
    while (i < n
           && (juce::CharacterFunctions::isDigit (trimmed[i]) || trimmed[i] == '.' || trimmed[i] == '-' || trimmed[i] == '+'
               || ((trimmed[i] == 'e' || trimmed[i] == 'E') && i > 0 && juce::CharacterFunctions::isDigit (trimmed[i - 1]))))
        ++i;
    while (i < n && juce::CharacterFunctions::isWhitespace (trimmed[i]))
        ++i;

    // Just the first letter of the unit decides, so "2k", "2 kHz" and "2 KHZ" all give 2000.
    const bool kilo = i < n && (trimmed[i] == 'k' || trimmed[i] == 'K');
    return kilo ? number * 1000.0f : number;
}

// Equal steps of the normalised position multiply the frequency by equal ratios. From 20 to 20000
// there are about 9.97 octaves, so 0.5 gives 20 * 2^4.98, about 632 Hz. start must be above zero.
float frequencyFrom0To1 (float start, float end, float normalised)
{
    const float r = std::log2 (end / start);
    const float e = r * normalised;
    return (float) ((double) start * std::exp2 ((double) e));
}

// Inverse of frequencyFrom0To1. The value is clamped first, which keeps the result within 0 to 1
// and keeps zero or negative input out of the logarithm. With 20 to 20000, 635 lands at about 0.5.
float frequencyTo0To1 (float start, float end, float value)
{
    const float c = std::min (std::max (value, start), end);
    return std::log2 (c / start) / std::log2 (end / start);
}

// Splits a position in the nine-entry note list into a time code and a feel. Returns false for an
// index outside 0 to 8 and leaves both outputs untouched.
bool delayTimeForIndex (int index, int& timeCode, int& feel) noexcept
{
    // A negative index becomes a huge unsigned number, so this one comparison rejects both ends.
    if ((unsigned) index > 8u)
        return false;
    // Rows of three: quarter, eighth, sixteenth; within a row dotted, straight, triplet.
    static constexpr int feels[] = { 2, 0, 1 };
    // Index 3 gives code 3 with feel 2 (dotted eighth), index 4 gives code 3 with feel 0 (straight
    // eighth), and index 8 gives code 4 with feel 1 (sixteenth triplet).
    timeCode = 2 + index / 3;
    feel = feels[index % 3];
    return true;
}
} // namespace ParameterSet

namespace
{
namespace id = ParameterIDs;
using Record = ParameterManager::ParamData;
using Callback = std::function<void (float)>;

bool isOn (float v) noexcept { return v > 0.5f; }
// Truncates, so it relies on choice values arriving as whole numbers: 2.0 gives 2, but 1.99 would
// give 1.
int toIndex (float v) noexcept { return (int) v; }
// Decibels to linear amplitude: 0 dB gives 1, 24 dB about 15.8 and -48 dB about 0.004, so the
// bottom of a gain range is quiet but not silent.
double toGain (float v) noexcept { return std::pow (10.0, (double) v / 20.0); }
double toFraction (float v) noexcept { return (double) v / 100.0; }
// Maps 0 to 100 percent linearly onto a Q of 0.5 to 5.0; 50 percent gives 2.75.
double toResonanceQ (float v) noexcept { return ((double) v / 100.0) * 4.5 + 0.5; }

// The default is stored as 0 or 1, on either side of the 0.5 threshold isOn uses when the callback
// gets the value back.
Record boolRecord (const char* id, const char* name, bool on, Callback cb)
{
    Record r;
    r.type = Record::Bool;
    r.paramId = id;
    r.name = name;
    r.defaultValue = on ? 1.0f : 0.0f;
    r.callback = std::move (cb);
    return r;
}

// defaultIndex counts from zero into choices and is kept as a float, the form in which toIndex
// later receives it.
Record choiceRecord (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex, Callback cb)
{
    Record r;
    r.type = Record::Choice;
    r.paramId = id;
    r.name = name;
    r.choices = choices;
    r.defaultValue = (float) defaultIndex;
    r.callback = std::move (cb);
    return r;
}

// Leaving out toText leaves valueToText empty. The label is kept as given, including its leading
// blank, because text functions may append it directly to the number.
Record floatRecord (const char* id, const char* name, juce::NormalisableRange<float> range, float def, const char* label, Callback cb,
                    std::function<juce::String (float, int)> toText = {})
{
    Record r;
    r.type = Record::Float;
    r.paramId = id;
    r.name = name;
    r.range = range;
    r.defaultValue = def;
    r.label = label;
    r.callback = std::move (cb);
    r.valueToText = std::move (toText);
    return r;
}

juce::NormalisableRange<float> stepped (float start, float end, float step) { return { start, end, step }; }

// Skews the range so that centre sits at position 0.5; it must lie strictly between start and end.
// For 0.1 to 10 with centre 2.5 the lower half of the travel covers 0.1 to 2.5. With -24 to 24
// around 0 the skew works out as 1, which is linear.
juce::NormalisableRange<float> centred (float start, float end, float step, float centre)
{
    juce::NormalisableRange<float> r (start, end, step);
    r.setSkewForCentre (centre);
    return r;
}

// Each frequency record gets its own copy of this range.
juce::NormalisableRange<float> frequencyRange() { return { 20.0f, 20000.0f, ParameterSet::frequencyFrom0To1, ParameterSet::frequencyTo0To1 }; }

// Needs its own textToValue because leadingNumber ignores the unit and would read "1.2 kHz" as
// 1.2.
Record frequencyRecord (const char* id, const char* name, float def, Callback cb)
{
    auto r = floatRecord (id, name, frequencyRange(), def, " Hz", std::move (cb), ParameterSet::frequencyToText);
    r.textToValue = ParameterSet::frequencyFromText;
    return r;
}

Record percentRecord (const char* id, const char* name, juce::NormalisableRange<float> range, float def, Callback cb)
{
    return floatRecord (id, name, range, def, " %", std::move (cb), ParameterSet::percentToText);
}
} // namespace

// The callbacks hold references or pointers to this processor and its effect, so neither the
// records nor copies of their callbacks may be called after the processor is gone.
void HalvexTovrinAudioProcessor::fillParameterRecords()
{
    // The order must match the rows in delayTimeForIndex, which turns the chosen index into time
    // and feel; reordering one without the other makes the label disagree with the sound.
    const juce::StringArray noteValues { "1/4.", "1/4", "1/4t", "1/8.", "1/8", "1/8t", "1/16.", "1/16", "1/16t" };
    auto* const p = this;
    // Lambdas capturing e by reference bind to the effect member itself, not to this local name,
    // so they stay valid after the function returns.
    auto& e = effect;
    size_t n = 0;
    // Each record goes to its ID's place in the host order.
    auto add = [this, &n] (Record r) -> Record& {
        // Catches a record declared out of host order, in debug builds only.
        jassert (n < parameterRecords.size() && r.paramId == ParameterIDs::hostOrder[n]);
        // parameterRecords must already have its full size: at() throws on a surplus record
        // instead of growing the container. The returned reference is to the stored element, not
        // to the moved-from argument.
        return parameterRecords.at (n++) = std::move (r);
    };

    auto setDelayTime = [&e] (bool second) {
        // second is captured by value because the returned callback outlives the call that made
        // it.
        return [&e, second] (float v) {
            int code = 0, feel = 0;
            // An index outside the list leaves the delay's current time and feel in place.
            if (! ParameterSet::delayTimeForIndex (toIndex (v), code, feel))
                return;
            second ? e.setDelayTwoTime (code) : e.setDelayOneTime (code);
            second ? e.setDelayTwoFeel (feel) : e.setDelayOneFeel (feel);
        };
    };

    add (boolRecord (id::parallelActive, "Parallel Active", true, [&e] (float v) { e.parallelActive = isOn (v); }));
    add (boolRecord (id::delayActive, "Delay Active", true, [&e] (float v) { e.delayActive = isOn (v); }));
    add (boolRecord (id::delayReset, "Delay Reset", true, [&e] (float v) { e.delayReset = isOn (v); }));
    add (floatRecord (id::delayGain, "Delay Gain", centred (-24.0f, 24.0f, 0.1f, 0.0f), 0.0f, " dB", [&e] (float v) { e.delayGain = toGain (v); }));
    add (frequencyRecord (id::delayDampFreq, "Delay Damp Freq", 5000.0f, [&e] (float v) {
        e.delayOne.lowPass.setFrequency ((double) v);
        e.delayTwo.lowPass.setFrequency ((double) v);
    }));
    add (boolRecord (id::delayOneActive, "Delay One Active", true, [&e] (float v) { e.delayOneActive = isOn (v); }));
    // Default 4 is "1/8", while delay two's default 3 is "1/8.", so the two delays start on
    // different feels.
    add (choiceRecord (id::delayOneTime, "Delay One Time", noteValues, 4, setDelayTime (false)));
    add (percentRecord (id::delayOneFb, "Delay One Feedback", stepped (0.0f, 99.0f, 0.1f), 25.0f,
                        [&e] (float v) { e.delayOne.setFeedback (toFraction (v)); }));
    add (boolRecord (id::delayTwoActive, "Delay Two Active", true, [&e] (float v) { e.delayTwoActive = isOn (v); }));
    add (choiceRecord (id::delayTwoTime, "Delay Two Time", noteValues, 3, setDelayTime (true)));
    add (percentRecord (id::delayTwoFb, "Delay Two Feedback", stepped (0.0f, 99.0f, 0.1f), 25.0f,
                        [&e] (float v) { e.delayTwo.setFeedback (toFraction (v)); }));
    add (boolRecord (id::reverbActive, "Reverb Active", true, [&e] (float v) { e.reverbActive = isOn (v); }));
    add (boolRecord (id::reverbReset, "Reverb Reset", true, [&e] (float v) { e.reverbReset = isOn (v); }));
    add (
        floatRecord (id::reverbGain, "Reverb Gain", centred (-24.0f, 24.0f, 0.1f, 0.0f), 0.0f, " dB", [&e] (float v) { e.reverbGain = toGain (v); }));
    add (choiceRecord (id::reverbType, "Reverb Type", { "HALL", "PLATE", "SPRING" }, 0, [&e] (float v) { e.reverbType = toIndex (v); }));
    // All three reverbs get the time whatever reverbType holds, so a change of type does not meet
    // an old setting. The spring takes milliseconds: 2.5 s is passed as 2500.
    add (floatRecord (id::reverbTime, "Reverb Time", centred (0.1f, 10.0f, 0.01f, 2.5f), 2.5f, " s", [&e] (float v) {
        const double t = (double) v;
        e.reverbFDN8.setLength (t);
        e.reverbAPL.decaySeconds = t;
        e.reverbSpring.decayMs = 1000.0 * t;
        e.reverbSpring.dirty = true;
    }));
    // Scales the percentage to a gain of at most 0.7; the default 50 gives 0.35.
    add (percentRecord (id::reverbDiffusion, "Reverb Diffusion", stepped (0.0f, 100.0f, 0.01f), 50.0f,
                        [&e] (float v) { e.diffuser.setGain (((double) v * 0.7) / 100.0); }));
    // The percentage is halved first, so x ends at 50. The spring's size then grows exponentially
    // from about 0.2 to 1.0: at 100 percent, 25^0.5 * 0.2 = 1.0, and at 50 percent about 0.447.
    add (percentRecord (id::reverbSize, "Reverb Size", stepped (0.1f, 100.0f, 0.01f), 50.0f, [&e] (float v) {
        const double x = (double) v * 0.5;
        e.reverbFDN8.setRoomSize (x);
        e.reverbAPL.setRoomSize (x);
        e.reverbSpring.sizeTarget = std::pow (25.0, x / 100.0) * 0.2;
        e.reverbSpring.dirty = true;
    }));
    add (frequencyRecord (id::reverbDampFreq, "Reverb Damp Freq", 5000.0f, [&e] (float v) {
        const double f = (double) v;
        e.reverbFDN8.setDampHi (f);
        e.reverbAPL.setDampHi (f);
        e.reverbSpring.setDampHi (f);
    }));
    add (boolRecord (id::distortionActive, "Distortion Active", false, [&e] (float v) { e.distortionActive = isOn (v); }));
    add (floatRecord (id::distortionGain, "Distortion Gain", stepped (-48.0f, 0.0f, 0.1f), 0.0f, " dB",
                      [&e] (float v) { e.distortionGain = toGain (v); }));
    add (percentRecord (id::distortionMix, "Distortion Mix", stepped (0.0f, 100.0f, 0.1f), 50.0f,
                        [&e] (float v) { e.distortionMix = toFraction (v); }));
    add (choiceRecord (id::distortionRouting, "Distortion Routing", { "DRY", "PRE-F", "POST-F" }, 0,
                       [&e] (float v) { e.distortionRouting = toIndex (v); }));
    add (choiceRecord (id::distortionType, "DIstortion Type", { "SOFT", "HARD" }, 0, [&e] (float v) { e.distortionType = toIndex (v); }));
    // Both clippers get the same drive, so switching distortionType keeps the setting.
    add (percentRecord (id::distortionDrive, "Distortion Drive", stepped (0.0f, 100.0f, 0.1f), 50.0f, [&e] (float v) {
        e.softClipper.drive = toFraction (v);
        e.hardClipper.drive = toFraction (v);
    }));
    add (boolRecord (id::filterActive, "Filter Active", true, [&e] (float v) { e.filterActive = isOn (v); }));
    add (frequencyRecord (id::filterHPFFreq, "Filter HPF Freq", 20.0f, [&e] (float v) { e.filterHPF.setFrequency ((double) v); }));
    add (percentRecord (id::filterHPFRes, "Filter HPF Res", stepped (0.0f, 100.0f, 0.1f), 0.0f,
                        [&e] (float v) { e.filterHPF.setQ (toResonanceQ (v)); }));
    // order receives the choice index, 0 or 1, not the slope in decibels.
    add (choiceRecord (id::filterHPFSlope, "Filter HPF Slope", { "12dB", "24dB" }, 0, [&e] (float v) { e.filterHPF.order = toIndex (v); }));
    add (frequencyRecord (id::filterLPFFreq, "Filter LPF Freq", 635.0f, [&e] (float v) { e.filterLPF.setFrequency ((double) v); }));
    add (percentRecord (id::filterLPFRes, "Filter LPF Res", stepped (0.0f, 100.0f, 0.1f), 0.0f,
                        [&e] (float v) { e.filterLPF.setQ (toResonanceQ (v)); }));
    add (choiceRecord (id::filterLPFSlope, "Filter LPF Slope", { "12dB", "24dB" }, 0, [&e] (float v) { e.filterLPF.order = toIndex (v); }));
    add (boolRecord (id::duckerActive, "Ducker Active", true, [&e] (float v) { e.duckerActive = isOn (v); }));
    add (boolRecord (id::duckerInput, "Master Input", false, [&e] (float v) { e.duckerInput = isOn (v); }));
    // The threshold is handed over in decibels, unlike the gain parameters, which go through
    // toGain first.
    add (floatRecord (id::duckerThresh, "Ducker Threshold", stepped (-60.0f, 0.0f, 0.01f), -20.0f, " dB",
                      [&e] (float v) { e.ducker.threshold = (double) v; }));
    {
        // Its text reads the record's label each time, so it lives in this record.
        auto& r = add (floatRecord (id::duckerRel, "Ducker Release", stepped (0.1f, 500.0f, 0.01f), 250.0f, " ms",
                                    [&e] (float v) { e.ducker.setRelease ((double) v); }));
        // The lambda refers to the element inside parameterRecords, and copies of it still do, so
        // that storage must not move or be freed while the text function is in use. 250 reads "250
        // ms".
        r.valueToText = [&r] (float v, int) { return juce::String ((int) v) + r.label; };
    }
    add (floatRecord (id::duckerRatio, "Ducker Ratio", stepped (1.0f, 10.0f, 0.01f), 3.0f, " : 1", [&e] (float v) { e.ducker.ratio = (double) v; }));
    add (frequencyRecord (id::duckerFilterFreq, "Ducker SC HPF Freq", 20.0f, [&e] (float v) { e.setDuckerFilterFrequency ((double) v); }));
    add (percentRecord (id::duckerMix, "Ducker Mix", stepped (0.0f, 100.0f, 0.1f), 100.0f, [&e] (float v) { e.duckerMix = toFraction (v); }));
    add (percentRecord (id::masterMix, "Master Mix", stepped (0.0f, 100.0f, 0.1f), 20.0f, [&e] (float v) { e.masterMix = toFraction (v); }));
    // The scale is inverted: 100 percent stores 0.0 and 0 percent stores 1.0, so code reading
    // masterWidth must treat 0 as full width.
    add (percentRecord (id::masterWidth, "Master Width", stepped (0.0f, 100.0f, 0.1f), 100.0f,
                        [&e] (float v) { e.masterWidth = (100.0 - (double) v) / 100.0; }));
    add (boolRecord (id::masterDryLock, "Master Dry Lock", true, [&e] (float v) { e.masterDryLock = isOn (v); }));
    add (boolRecord (id::masterWetSolo, "MasterWetSolo", false, [&e] (float v) { e.masterWetSolo = isOn (v); }));
    add (boolRecord (id::masterLimiterActive, "Master Limiter Active", false, [&e] (float v) {
        e.masterLimiterActive = isOn (v);
        e.limiter.active = isOn (v);
    }));
    add (floatRecord (id::masterInputGain, "Master Input Gain", stepped (-48.0f, 48.0f, 0.01f), 0.0f, " dB",
                      [&e] (float v) { e.masterInputGain = toGain (v); }));
    add (floatRecord (id::masterOutputGain, "Master Output Gain", stepped (-48.0f, 48.0f, 0.01f), 0.0f, " dB",
                      [&e] (float v) { e.masterOutputGain = toGain (v); }));
    // Whichever of power and host bypass runs last, the effect runs only with power on and no bypass.
    add (boolRecord (id::power, "Power", true, [p] (float v) {
        // The flag is stored before enabled is worked out, because the formula reads both flags.
        // Turning power on while the bypass is set leaves the effect disabled.
        p->powerOn = isOn (v);
        p->effect.enabled = p->powerOn && ! p->hostBypass;
    }));
    add (boolRecord (id::host_bypass, "Host Bypass", false, [p] (float v) {
        p->hostBypass = isOn (v);
        p->effect.enabled = p->powerOn && ! p->hostBypass;
    }));
    // Only switches the feedback link inside the parameter manager.
    add (boolRecord (id::feedbackLink, "Feedback Link", true, [] (float) {}));

    // Catches too few records in debug builds, which would leave blank entries at the end; too
    // many have already thrown in add.
    jassert (n == parameterRecords.size());
}
