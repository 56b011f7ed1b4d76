#pragma once

// A single value that one thread writes and another reads without a lock, where a value a moment
// old is as good as the current one (meter readings, a sample rate). Loads and stores are atomic
// with relaxed order: no tearing and no data race, and on the machines we build for they compile
// to the same plain moves as a bare double or bool, so the writing side costs nothing extra.
// Copying copies the value. Never allocates or blocks.

#include <atomic>

namespace Kalvo
{
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "the audio thread must never take a lock");

    RelaxedAtomic (T initial = T()) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedAtomic& operator= (T v) noexcept
    {
        store (v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
} // namespace Kalvo
