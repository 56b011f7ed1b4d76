#pragma once

// Setting a parameter the way a host or a control does: to a plain value, through the parameter's
// own 0..1 mapping, with its listeners and the host told (no change gesture). The one helper the
// tests set parameters with.

#include "processor/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

inline void setPlain (juce::RangedAudioParameter& parameter, float plain) { parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain)); }

// By ID in the manager's parameter state; an ID it does not know fails the test and sets nothing.
inline void setPlain (ParameterManager& manager, const juce::String& id, float plain)
{
    auto* parameter = manager.apvts != nullptr ? manager.apvts->getParameter (id) : nullptr;
    ASSERT_NE (parameter, nullptr) << id;
    setPlain (*parameter, plain);
}
