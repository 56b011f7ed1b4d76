#pragma once

// The parameter IDs: one named constant per parameter, the one spelling of each ID that the
// processor, the presets, the editor and the tests use (each constant's name is its ID). The
// records themselves, with names, ranges, texts and callbacks, are declared once, in
// ParameterSet.cpp, from these constants. hostOrder lists the IDs in the order the records are
// registered, which is the host's parameter index order, and count is taken from it.
// Plain constants: usable on any thread, at compile time too.

#include <iterator>
#include <string_view>

namespace ParameterIDs
{
inline constexpr const char* parallelActive = "parallelActive";

inline constexpr const char* delayActive = "delayActive";
inline constexpr const char* delayReset = "delayReset";
inline constexpr const char* delayGain = "delayGain";
inline constexpr const char* delayDampFreq = "delayDampFreq";
inline constexpr const char* delayOneActive = "delayOneActive";
inline constexpr const char* delayOneTime = "delayOneTime";
inline constexpr const char* delayOneFb = "delayOneFb";
inline constexpr const char* delayTwoActive = "delayTwoActive";
inline constexpr const char* delayTwoTime = "delayTwoTime";
inline constexpr const char* delayTwoFb = "delayTwoFb";

inline constexpr const char* reverbActive = "reverbActive";
inline constexpr const char* reverbReset = "reverbReset";
inline constexpr const char* reverbGain = "reverbGain";
inline constexpr const char* reverbType = "reverbType";
inline constexpr const char* reverbTime = "reverbTime";
inline constexpr const char* reverbDiffusion = "reverbDiffusion";
inline constexpr const char* reverbSize = "reverbSize";
inline constexpr const char* reverbDampFreq = "reverbDampFreq";

inline constexpr const char* distortionActive = "distortionActive";
inline constexpr const char* distortionGain = "distortionGain";
inline constexpr const char* distortionMix = "distortionMix";
inline constexpr const char* distortionRouting = "distortionRouting";
inline constexpr const char* distortionType = "distortionType";
inline constexpr const char* distortionDrive = "distortionDrive";

inline constexpr const char* filterActive = "filterActive";
inline constexpr const char* filterHPFFreq = "filterHPFFreq";
inline constexpr const char* filterHPFRes = "filterHPFRes";
inline constexpr const char* filterHPFSlope = "filterHPFSlope";
inline constexpr const char* filterLPFFreq = "filterLPFFreq";
inline constexpr const char* filterLPFRes = "filterLPFRes";
inline constexpr const char* filterLPFSlope = "filterLPFSlope";

inline constexpr const char* duckerActive = "duckerActive";
inline constexpr const char* duckerInput = "duckerInput";
inline constexpr const char* duckerThresh = "duckerThresh";
inline constexpr const char* duckerRel = "duckerRel";
inline constexpr const char* duckerRatio = "duckerRatio";
inline constexpr const char* duckerFilterFreq = "duckerFilterFreq";
inline constexpr const char* duckerMix = "duckerMix";

inline constexpr const char* masterMix = "masterMix";
inline constexpr const char* masterWidth = "masterWidth";
inline constexpr const char* masterDryLock = "masterDryLock";
inline constexpr const char* masterWetSolo = "masterWetSolo";
inline constexpr const char* masterLimiterActive = "masterLimiterActive";
inline constexpr const char* masterInputGain = "masterInputGain";
inline constexpr const char* masterOutputGain = "masterOutputGain";

inline constexpr const char* power = "power";
inline constexpr const char* host_bypass = "host_bypass";
inline constexpr const char* feedbackLink = "feedbackLink";

inline constexpr const char* hostOrder[] = {
    parallelActive, delayActive,         delayReset,       delayGain,        delayDampFreq,  delayOneActive,   delayOneTime,
    delayOneFb,     delayTwoActive,      delayTwoTime,     delayTwoFb,       reverbActive,   reverbReset,      reverbGain,
    reverbType,     reverbTime,          reverbDiffusion,  reverbSize,       reverbDampFreq, distortionActive, distortionGain,
    distortionMix,  distortionRouting,   distortionType,   distortionDrive,  filterActive,   filterHPFFreq,    filterHPFRes,
    filterHPFSlope, filterLPFFreq,       filterLPFRes,     filterLPFSlope,   duckerActive,   duckerInput,      duckerThresh,
    duckerRel,      duckerRatio,         duckerFilterFreq, duckerMix,        masterMix,      masterWidth,      masterDryLock,
    masterWetSolo,  masterLimiterActive, masterInputGain,  masterOutputGain, power,          host_bypass,      feedbackLink,
};

// The number of parameters.
inline constexpr int count = (int) std::size (hostOrder);

// The host index of an ID (its place in hostOrder); -1 for a text that is no parameter's ID.
constexpr int hostIndex (std::string_view id) noexcept
{
    for (int i = 0; i < count; ++i)
        if (id == hostOrder[i])
            return i;
    return -1;
}
} // namespace ParameterIDs
