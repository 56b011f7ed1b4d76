#pragma once

// Setting a parameter the way a host or a control does: to a plain value, through the parameter's
// own 0..1 mapping, with its listeners and the host told (no change gesture). Shared by the tests
// (through SetParameter.h) and the benchmarks, which do not link GoogleTest.

#include <juce_audio_processors/juce_audio_processors.h>

inline void setPlain (juce::RangedAudioParameter& parameter, float plain) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain)); }
