#pragma once

// The texts and the frequency mapping the parameter records use; the records themselves, with
// their callbacks, are filled by HalvexTovrinAudioProcessor::fillParameterRecords.
// Pure functions, safe on any thread; none allocates except the returned strings.

#include <juce_core/juce_core.h>

namespace ParameterSet
{
// The value truncated toward zero, then " %".
juce::String percentToText (float value, int maximumLength);

// From 1000 Hz on, kilohertz with one decimal place ("12.3 kHz"); below, whole hertz ("999 Hz").
juce::String frequencyToText (float value, int maximumLength);

// The leading number in hertz, or in kilohertz when a "k" follows it ("5.0 kHz", "5k"), so what
// frequencyToText shows reads back as the same frequency.
float frequencyFromText (const juce::String& text);

// Logarithmic mapping of the five frequency ranges (20 Hz to 20 kHz).
float frequencyFrom0To1 (float start, float end, float normalised);
float frequencyTo0To1 (float start, float end, float value);

// Time code and feel of a delay time choice (index 0 "1/4." to 8 "1/16t"); false outside 0..8.
bool delayTimeForIndex (int index, int& timeCode, int& feel) noexcept;
} // namespace ParameterSet
