// The chain's output pinned bit for bit: for each reverb type, sample rate and instruction-set
// path, one swept session (support/SweptSession.h: every parameter to its extremes and swept,
// beat resets, tempo jumps, power off and on) through the processor, hashed three ways: the audio
// it returns, the meters after every block, and every value of the four display queues. The
// recorded hashes are what the chain produced when they were taken; a change meant to keep the
// output bit for bit (the line lengths, for one) must leave every one of them as it is, and a
// change that alters the output on purpose records new ones (the test prints them).
// The hashes hold for the math library they were taken with: a library that rounds its
// functions otherwise (another version, another processor's variant) changes the bits, and the
// pinned table is then skipped, which the canary below tells.
#include "support/SweptSession.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
struct Fnv
{
    void add (const void* data, size_t n) noexcept
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void add (T v) noexcept
    {
        add (&v, sizeof v);
    }
    std::uint64_t h = 14695981039346656037ull;
};

struct Fingerprint
{
    std::uint64_t audio, meters, queues;
};

template <typename T>
void hashQueue (Fnv& f, KalvoEffect::DisplayFifo<T>& q)
{
    T values[4096];
    for (int n; (n = q.pop (values, 4096)) > 0;)
        f.add (values, sizeof (T) * (size_t) n);
}

Fingerprint fingerprint (int reverbType, double rate, KalvoEffect::Path path)
{
    SweptSession session (rate, reverbType, [path] (HalvexTovrinAudioProcessor& p) { p.effect.usePath (path); });
    Fnv audio, meters, queues;
    session.run (0.8, [&] (HalvexTovrinAudioProcessor& p, const juce::AudioBuffer<float>& out) {
        for (int ch = 0; ch < 2; ++ch)
            audio.add (out.getReadPointer (ch), sizeof (float) * (size_t) out.getNumSamples());
        auto& e = p.effect;
        for (int ch = 0; ch < 2; ++ch)
            for (int m = 0; m < 2; ++m)
            {
                meters.add (e.levelMeter[ch][m].level.load());
                meters.add (e.maxDetector[ch][m].maxDb.load());
                meters.add (e.maxDetector[ch][m].counter);
                meters.add (e.clipDetector[ch][m].clipped.load());
                meters.add (e.clipDetector[ch][m].counter);
            }
        hashQueue (queues, e.barPhaseFifo);
        hashQueue (queues, e.duckerGainFifo);
        hashQueue (queues, e.dryLevelFifo);
        hashQueue (queues, e.wetLevelFifo);
    });
    return { audio.h, meters.h, queues.h };
}

// The library functions the chain calls, over a spread of arguments.
std::uint64_t mathLibraryCanary()
{
    Fnv f;
    for (int i = 1; i <= 2000; ++i)
    {
        const double x = i * 0.01234567 - 7.0;
        f.add (std::sin (x));
        f.add (std::cos (x));
        f.add (std::tan (x * 0.1));
        f.add (std::exp (x));
        f.add (std::exp2 (x));
        f.add (std::log (i * 0.37));
        f.add (std::log2 (i * 0.37));
        f.add (std::log10 (i * 0.37));
        f.add (std::pow (10.0, x * 0.05));
        f.add (std::pow (25.0, i * 0.0005));
        f.add (std::pow (0.001, i * 0.001));
        f.add (std::tanh (x));
        f.add (std::fmod (x * 13.0, 1.7));
    }
    return f.h;
}

constexpr std::uint64_t recordedCanary = 0x0a395e8c73984828ull;

struct Pinned
{
    int reverbType;
    double rate;
    bool wide;
    Fingerprint print;
};

// clang-format off
constexpr Pinned pinned[] = {
    { 0, 44100, false, { 0x66ccc85832f0b68full, 0xdf4f1ec7503742e2ull, 0xe9edf0f85952a2cdull } },
    { 0, 44100, true, { 0x66ccc85832f0b68full, 0x9ee678ef62747f5bull, 0xe9edf0f85952a2cdull } },
    { 1, 44100, false, { 0x9db34e338c1a9adaull, 0xe740450ba1ccde29ull, 0xac1482526b0b10e5ull } },
    { 1, 44100, true, { 0x986806720a98abadull, 0x9d11ec253d7279e0ull, 0xac1482526b0b10e5ull } },
    { 2, 44100, false, { 0x058fbf23fd2479f5ull, 0xe22c781ba023ac1aull, 0x41ae08d41b1f647full } },
    { 2, 44100, true, { 0x058fbf23fd2479f5ull, 0xd7b9d02948cfed09ull, 0x770887b870a71de2ull } },
    { 0, 48000, false, { 0xc385d06b777289dbull, 0xa2b2f379de4d1642ull, 0xb5041ff1da563bd1ull } },
    { 0, 48000, true, { 0x22ee1af6faa5a09full, 0x2ca5841acf456083ull, 0x3a3d38607b855c22ull } },
    { 1, 48000, false, { 0x8464b26916c2b1baull, 0xdae2d86a98010128ull, 0x2d5f3d1193659d66ull } },
    { 1, 48000, true, { 0x0dd6e9b0e8566684ull, 0x27bac5c75e8fb5c5ull, 0x2d5f3d1193659d66ull } },
    { 2, 48000, false, { 0xa75a5111dd5b6b05ull, 0x3902b4f587a75f3eull, 0x896f1b18c8ecdbf6ull } },
    { 2, 48000, true, { 0x89fb4204f4087af8ull, 0x6b06bf14c5b51cbfull, 0xc98d4f4b57ffc401ull } },
    { 0, 88200, false, { 0x162da884158dbd03ull, 0xf2913cefd33aaee8ull, 0xbada4f12ee477c6aull } },
    { 0, 88200, true, { 0xbe8a957ddc6c178bull, 0xcfcef39791ff076eull, 0x4e4cd9b0a5c63efbull } },
    { 1, 88200, false, { 0x0523a5dca2598d32ull, 0x79d3f193f1465e47ull, 0x91eb44de645d93eaull } },
    { 1, 88200, true, { 0x049ea410699e6a03ull, 0xf402bfc9a89310cfull, 0xdefa1790dc19e690ull } },
    { 2, 88200, false, { 0xbbab7d5b57061119ull, 0x50383abca4bc612full, 0xd801f0a82f4169b5ull } },
    { 2, 88200, true, { 0x76e4d5d59b0c31adull, 0xd3c5d7bb03cc567aull, 0x4c592393ea3860c0ull } },
    { 0, 96000, false, { 0x7e4a73183c1fdee2ull, 0x2dbc1f2102c66672ull, 0x3a2394fd77205e3dull } },
    { 0, 96000, true, { 0x47fdba052fed24a5ull, 0x69975dd80c3cf88bull, 0xada720961e82e36dull } },
    { 1, 96000, false, { 0xe50020ffd9b6ed69ull, 0x32be8959e8282f19ull, 0xc2e51e61866194cfull } },
    { 1, 96000, true, { 0xc9bc886aad958e69ull, 0x81697c51a7074b4aull, 0x8b2ad8ce9db79ffbull } },
    { 2, 96000, false, { 0x63306dc8cfde63c5ull, 0x0a6b10ec952e13b1ull, 0x55786c7dcfef6232ull } },
    { 2, 96000, true, { 0xbf754895cac8a473ull, 0x62b9b2a7fbc74b37ull, 0xf538545958ae9c2dull } },
    { 0, 176400, false, { 0xa46cdd40bd46bccbull, 0xbd2945b4c44975c7ull, 0x91e27e2a9480e16bull } },
    { 0, 176400, true, { 0x29fe39ba2dc9c452ull, 0x06de2d9d557e48d8ull, 0xdf3763a8b511db10ull } },
    { 1, 176400, false, { 0x489c10963b46cf0aull, 0x85b165ed659467b1ull, 0xc00b03b18da4766full } },
    { 1, 176400, true, { 0xa685e0a76ac0e25cull, 0x3babd2e1505bd3f8ull, 0x561198e7c8c3ebf3ull } },
    { 2, 176400, false, { 0xafe05e320ee5b3d4ull, 0x0c64096d9508b490ull, 0x266fe11a86a95194ull } },
    { 2, 176400, true, { 0xf11aad3c148e6a84ull, 0xa767b050fa020412ull, 0x2fe099cec339c711ull } },
    { 0, 192000, false, { 0x35ae2f1462dd797dull, 0xabf465ef728436a3ull, 0x4f83aa4b9649bacdull } },
    { 0, 192000, true, { 0x19c9dae05e5c76cbull, 0x92fde26e86fc2771ull, 0xd97aaa4ab1a73259ull } },
    { 1, 192000, false, { 0x1d46f7bef5b3ff3dull, 0xe9db04a18b836dceull, 0x59ea285698a63486ull } },
    { 1, 192000, true, { 0xec8b0a0f96d53465ull, 0x2142122e61124cc2ull, 0x4f6add2a0e9f6e8bull } },
    { 2, 192000, false, { 0xf66cd0d63a80d059ull, 0xcbd8e81c772a0a95ull, 0xba0cc968161916f0ull } },
    { 2, 192000, true, { 0x7c9c9e8f4bd5a5eeull, 0x981f0cffa6fbd26dull, 0x416b94e3f2703e49ull } },
};
// clang-format on
} // namespace

TEST (ChainFingerprint, EveryReverbRateAndPathGivesThePinnedOutputMetersAndQueues)
{
    const std::uint64_t canary = mathLibraryCanary();
    const bool sameLibrary = canary == recordedCanary;

    int compared = 0;
    std::string table;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const int type : { 0, 1, 2 })
            for (const bool wide : { false, true })
            {
                if (wide && ! KalvoEffect::widePathAvailable())
                    continue;
                const auto got = fingerprint (type, rate, wide ? KalvoEffect::Path::widest : KalvoEffect::Path::baseline);
                char row[160];
                std::snprintf (row, sizeof row, "    { %d, %.0f, %s, { 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull } },\n", type,
                               rate, wide ? "true" : "false", got.audio, got.meters, got.queues);
                table += row;
                if (! sameLibrary)
                    continue;
                for (const auto& p : pinned)
                    if (p.reverbType == type && p.rate == rate && p.wide == wide)
                    {
                        EXPECT_EQ (got.audio, p.print.audio) << "audio, reverb " << type << ", " << rate << " Hz" << (wide ? ", wide" : "");
                        EXPECT_EQ (got.meters, p.print.meters) << "meters, reverb " << type << ", " << rate << " Hz" << (wide ? ", wide" : "");
                        EXPECT_EQ (got.queues, p.print.queues) << "queues, reverb " << type << ", " << rate << " Hz" << (wide ? ", wide" : "");
                        ++compared;
                    }
            }
    // What to record when the output changes on purpose.
    if (! sameLibrary || HasFailure())
        std::printf ("%smath library canary 0x%016" PRIx64 "\n", table.c_str(), canary);
    if (! sameLibrary)
        GTEST_SKIP() << "this math library rounds otherwise than the one the hashes were taken with";
    EXPECT_EQ (compared, KalvoEffect::widePathAvailable() ? 36 : 18);
}
