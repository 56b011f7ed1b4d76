// processBlock must never touch the heap nor take a lock: a counting global operator new catches
// any allocation, and counting versions of the pthread lock and wait calls (forwarding to the real
// ones) catch any lock taken, on this thread while a block is processed.
#include "processor/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { counting = true; }
    ~CountAllocations() { counting = false; }
};

// The real function behind an interposed one. No function-local static: its guard could itself
// take a lock.
template <typename F>
F realFunction (F& cache, const char* name)
{
    if (cache == nullptr)
        cache = reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
    return cache;
}

void countLock()
{
    if (counting)
        locks.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// ThreadSanitizer brings its own versions of these calls.
#if defined(__SANITIZE_THREAD__)
#define HT_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HT_UNDER_TSAN 1
#endif
#endif

#if ! HT_UNDER_TSAN
#define HT_COUNTS_LOCKS 1
#define HT_INTERPOSE(ret, name, params, args)   \
    extern "C" ret name params                  \
    {                                           \
        static ret (*real) params = nullptr;    \
        countLock();                            \
        return realFunction (real, #name) args; \
    }
HT_INTERPOSE (int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
HT_INTERPOSE (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
HT_INTERPOSE (int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t))
HT_INTERPOSE (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
HT_INTERPOSE (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
HT_INTERPOSE (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
HT_INTERPOSE (int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
HT_INTERPOSE (int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
HT_INTERPOSE (int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))
HT_INTERPOSE (int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
HT_INTERPOSE (int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
HT_INTERPOSE (int, sem_wait, (sem_t * s), (s))
HT_INTERPOSE (int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t))
#undef HT_INTERPOSE
#endif

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// The chain's instruction-set paths this processor runs: the baseline and the widest.
std::vector<KalvoEffect::Path> paths()
{
    std::vector<KalvoEffect::Path> p { KalvoEffect::Path::baseline };
    if (KalvoEffect::widePathAvailable())
        p.push_back (KalvoEffect::Path::widest);
    return p;
}

TEST (Realtime, ProcessBlockNeverAllocatesNorLocks)
{
    for (auto path : paths())
    {
        HalvexTovrinAudioProcessor processor;
        processor.effect.usePath (path);
        TestPlayHead playHead;
        processor.setPlayHead (&playHead);

        for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            for (int blockSize : { 1, 64, 512 })
            {
                processor.prepareToPlay (sampleRate, blockSize);
                juce::AudioBuffer<float> stereo (2, blockSize);
                juce::AudioBuffer<float> mono (1, blockSize);
                juce::MidiBuffer midi;

                for (int b = 0; b < 200; ++b)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float s = (float) std::sin (0.01 * (b * blockSize + i));
                        stereo.setSample (0, i, s);
                        stereo.setSample (1, i, -s);
                        mono.setSample (0, i, s);
                    }
                    // Jumps of the position arm beat resets; the transport stops now and then.
                    playHead.playing = (b % 50) != 49;
                    if (b % 37 == 0)
                        playHead.ppq -= 0.5;

                    const long before = allocations.load(), locksBefore = locks.load();
                    {
                        const CountAllocations scope;
                        processor.processBlock (b % 5 == 4 ? mono : stereo, midi);
                    }
                    ASSERT_EQ (allocations.load() - before, 0) << "rate " << sampleRate << " block " << blockSize << " #" << b;
                    ASSERT_EQ (locks.load() - locksBefore, 0) << "rate " << sampleRate << " block " << blockSize << " #" << b;
                    playHead.advance (blockSize, sampleRate);
                }
            }
        }
    }
}

TEST (Realtime, ParameterChangesOfEveryKindAllocateNothingOnTheAudioThread)
{
    HalvexTovrinAudioProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    auto& state = *processor.parameterManager.apvts;

    // Bool, choice, float with steps, the log-mapped frequencies and both sides of the link.
    const char* ids[] = { ParameterIDs::delayActive,   ParameterIDs::reverbType,    ParameterIDs::delayOneTime, ParameterIDs::masterMix,
                          ParameterIDs::filterLPFFreq, ParameterIDs::delayDampFreq, ParameterIDs::delayOneFb,   ParameterIDs::delayTwoFb,
                          ParameterIDs::feedbackLink,  ParameterIDs::power,         ParameterIDs::host_bypass,  ParameterIDs::duckerRel };
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.02 * (b * 64 + i)));
            buffer.setSample (1, i, 0.5f);
        }
        // Changes made by another part of the host between blocks...
        for (size_t k = 0; k < std::size (ids); ++k)
            if ((b + (int) k) % 3 == 0)
                state.getParameter (ids[k])->setValueNotifyingHost ((float) ((b * 7 + (int) k * 13) % 101) / 100.0f);
        // ...with the link on for the first half, so the audio thread moves partners too.
        if (b < 200)
            state.getParameter (ParameterIDs::feedbackLink)->setValueNotifyingHost (1.0f);

        const long before = allocations.load();
        {
            const CountAllocations scope;
            // ...and host automation arriving on the audio thread itself, links included.
            if (b % 2 == 0)
            {
                state.getParameter (ParameterIDs::delayOneFb)->setValueNotifyingHost ((float) (b % 50) / 50.0f);
                state.getParameter (ParameterIDs::masterWidth)->setValueNotifyingHost ((float) (b % 10) / 10.0f);
            }
            processor.processBlock (buffer, midi);
        }
        ASSERT_EQ (allocations.load() - before, 0) << "block " << b;
        playHead.advance (64, 48000.0);
    }
}

#if HT_COUNTS_LOCKS
TEST (Realtime, LockCountingSeesALock)
{
    // The counter itself works: a framework lock taken inside the counted scope is seen.
    juce::CriticalSection section;
    const long before = locks.load();
    {
        const CountAllocations scope;
        const juce::ScopedLock lock (section);
    }
    EXPECT_GE (locks.load() - before, 1);
}
#endif

TEST (Realtime, EveryParameterAcrossItsRangeNeitherAllocatesNorLocks)
{
    // Each parameter in turn swept over its whole range (every choice and switch position, eleven
    // steps of every continuous one) with every other parameter where the sweep before left it,
    // then every parameter at random values together; a block of noise after each change, with
    // the transport playing through beats and beat resets. On every path.
    for (auto path : paths())
    {
        HalvexTovrinAudioProcessor processor;
        processor.effect.usePath (path);
        TestPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f), unit (0.0f, 1.0f);

        long blocks = 0;
        auto block = [&] (const juce::String& what) {
            for (int i = 0; i < 64; ++i)
            {
                buffer.setSample (0, i, noise (rng));
                buffer.setSample (1, i, noise (rng));
            }
            const long allocationsBefore = allocations.load(), locksBefore = locks.load();
            {
                const CountAllocations scope;
                processor.processBlock (buffer, midi);
            }
            playHead.advance (64, 48000.0);
            ++blocks;
            EXPECT_EQ (allocations.load() - allocationsBefore, 0) << what;
            EXPECT_EQ (locks.load() - locksBefore, 0) << what;
        };

        const auto& parameters = processor.getParameters();
        for (auto* parameter : parameters)
        {
            const int steps = parameter->isDiscrete() ? std::max (1, parameter->getNumSteps() - 1) : 10;
            for (int k = 0; k <= steps; ++k)
            {
                const float v = (float) k / (float) steps;
                parameter->setValueNotifyingHost (v);
                block (parameter->getName (64) + " at " + juce::String (v));
                block (parameter->getName (64) + " at " + juce::String (v));
            }
        }
        for (int round = 0; round < 400; ++round)
        {
            for (auto* parameter : parameters)
                if (unit (rng) < 0.3f)
                    parameter->setValueNotifyingHost (unit (rng));
            block ("random round " + juce::String (round));
        }
        EXPECT_GT (blocks, 1000);
    }
}
