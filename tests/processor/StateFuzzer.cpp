// libFuzzer target for the state reader (clang only, -DHT_FUZZER=ON). Whatever it accepts must be
// the very tree the framework's own reader makes of the same bytes, and must write back to bytes
// it accepts again.
#include "processor/StateReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = StateReader::readState (data, size);
    if (! tree.has_value())
        return 0;

    const auto reference = juce::ValueTree::readFromData (data, size);
    if (! reference.isEquivalentTo (*tree))
        __builtin_trap();

    juce::MemoryOutputStream out;
    tree->writeToStream (out);
    if (! StateReader::readState (out.getData(), out.getDataSize()).has_value())
        __builtin_trap();
    return 0;
}
