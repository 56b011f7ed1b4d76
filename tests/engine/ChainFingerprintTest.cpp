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
    session.run (1.0, [&] (HalvexTovrinAudioProcessor& p, const juce::AudioBuffer<float>& out) {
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
    { 0, 44100, false, { 0xd835bb8fdfd24ae4ull, 0x0e8c1a19d92c3387ull, 0x04cc12ccc69ad562ull } },
    { 0, 44100, true, { 0x282bd0c26577077full, 0x83a2e843f8ffe692ull, 0xeb5c32306df0c09aull } },
    { 1, 44100, false, { 0x14dc00becde2650cull, 0x8b57bb6493066b9cull, 0x680ef6568a0c7004ull } },
    { 1, 44100, true, { 0x05f1fd07dd8579d5ull, 0x366ff34d9869504eull, 0xd0dae2b16655ff10ull } },
    { 2, 44100, false, { 0x03ef1f3a8b6c84aeull, 0xe4b70c44301e7441ull, 0x8c665be1b75ece2cull } },
    { 2, 44100, true, { 0xe493e03fb263851bull, 0xe2c93611f977fd8cull, 0x2de2511a3b0d46b1ull } },
    { 0, 48000, false, { 0xca4e8c9e37b6da7full, 0x69119455b9674e8dull, 0xa1cb11b122d27cecull } },
    { 0, 48000, true, { 0x9dc3be1345964fd3ull, 0x6cf313920c3d3588ull, 0xffa81b31892ef7deull } },
    { 1, 48000, false, { 0x948a15d8a25b2640ull, 0x66e7d472cf73cbd0ull, 0x26ac7d4578328a5bull } },
    { 1, 48000, true, { 0xbb4c57e0c2e54ad1ull, 0x7933bfc646ba46b4ull, 0x2dd1d308c2e0f515ull } },
    { 2, 48000, false, { 0xa1ae459f71bd8fd2ull, 0xf04cdf9ad4eb0f09ull, 0xdb45bde09bd1d6baull } },
    { 2, 48000, true, { 0x86d7bd4f54263798ull, 0xc512a0ffb1bfacb6ull, 0x3129a81bfc0f130eull } },
    { 0, 88200, false, { 0xfd0928f6a0aa2397ull, 0x0b004749fe61dcc4ull, 0x7b1076e07fdbb7b9ull } },
    { 0, 88200, true, { 0x2e51b6bf9d70bc18ull, 0x460de75e03631ca1ull, 0x1d8d722954dd5e66ull } },
    { 1, 88200, false, { 0x50e4843d5767b4acull, 0x8f1826c6f94ac191ull, 0xf5d5010b4a70458eull } },
    { 1, 88200, true, { 0xf51eb3db49d7c59dull, 0xb12eecf4dba0f548ull, 0x0e8d24468ef3084eull } },
    { 2, 88200, false, { 0x1efc6ce0011a0cd5ull, 0xc3c171c1eb26881aull, 0xa874bed368ce1f3full } },
    { 2, 88200, true, { 0xd493eaf02e8678b5ull, 0x375990395a0c4753ull, 0x922cd5861033ff81ull } },
    { 0, 96000, false, { 0x12ac7eeba6ce5745ull, 0x3f9e422c03076c08ull, 0x1ae4c56ddc33358aull } },
    { 0, 96000, true, { 0x478465a68e0889aeull, 0x5901b1f833ba515aull, 0xb6bc992ed2d33ec7ull } },
    { 1, 96000, false, { 0x98581b362cd78f10ull, 0x53f4d23dd3b8c5dbull, 0x74313e8fd2154bd1ull } },
    { 1, 96000, true, { 0xa4fb932e5b8b907dull, 0x89e6d8a40d521c2eull, 0xe6793f17f5141cdeull } },
    { 2, 96000, false, { 0xc3c1eb7c98e2e735ull, 0x2c855241f4333f29ull, 0x3dcb8fcb89f6f574ull } },
    { 2, 96000, true, { 0xd565a14d9fe57d39ull, 0xf863f4bb18fce5e4ull, 0x2ae8d48d60bb3cc0ull } },
    { 0, 176400, false, { 0xf5dbb45bab2a8b37ull, 0x933cdfaec342a616ull, 0xda6045e3fc014dc7ull } },
    { 0, 176400, true, { 0x439be294edc36386ull, 0x1a527652274ee26dull, 0xf06d63f7e057df7aull } },
    { 1, 176400, false, { 0x2a42f84290824402ull, 0x12592b77385d8d19ull, 0xe307e8cf7652b539ull } },
    { 1, 176400, true, { 0x74a58f3b24405faaull, 0x08e03467176a123full, 0x0a02c97b6d956075ull } },
    { 2, 176400, false, { 0x909af04ae4913332ull, 0x1c5329429671dec7ull, 0xe7c96a1c2ff2beedull } },
    { 2, 176400, true, { 0x732c05d42801b80full, 0x82f58c4d576db8b8ull, 0x85722dd92e1ff329ull } },
    { 0, 192000, false, { 0x5fece8f1144f1556ull, 0x473cd5ae2c6602a6ull, 0x8b368c3544f61159ull } },
    { 0, 192000, true, { 0xc194a463a04c3d14ull, 0xec7b8b77265bc511ull, 0xec629f0098320a20ull } },
    { 1, 192000, false, { 0xafdf9990d9eb89dbull, 0xc9f48aec77e5a972ull, 0xcb7af04b4820fc5cull } },
    { 1, 192000, true, { 0x07a7a6c839c9cb0bull, 0xe771f91ab295b6deull, 0xbda80fe1191cc30full } },
    { 2, 192000, false, { 0xfce23e16604a554eull, 0x96041f6d7ff6abb7ull, 0x0f8a2936dceaf588ull } },
    { 2, 192000, true, { 0x5b0d607f224f4808ull, 0x6c19a935b4410c3eull, 0x494853991bde8a65ull } },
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
