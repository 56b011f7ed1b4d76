#pragma once

// The one helper the tests set parameters with: setPlain (PlainValue.h) on a parameter, or on one
// found by ID.

#include "processor/ParameterManager.h"
#include "support/PlainValue.h"

#include <gtest/gtest.h>

// By ID in the manager's parameter state; an ID it does not know fails the test and sets nothing.
inline void setPlain (ParameterManager& manager, const juce::String& id, float plain)
{
    auto* parameter = manager.apvts != nullptr ? manager.apvts->getParameter (id) : nullptr;
    ASSERT_NE (parameter, nullptr) << id;
    setPlain (*parameter, plain);
}
