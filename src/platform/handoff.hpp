#pragma once
// One value passed from the thread that makes it to a thread that may wait a moment for it. The waiter
// spins for at most its budget and then leaves; from then on the maker keeps the value and delivers it some
// other way. Whatever the timing, exactly one of the two ends up with the value. Each side calls once.
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/clock.hpp"

namespace tarnwick::platform {

template <typename T>
class Handoff {
public:
    // The maker's side: empty when the waiter took the value, the value itself when the waiter has left.
    std::optional<T> give(T value) {
        value_ = std::move(value);  // published by the exchange below; read back only if the waiter has left
        int waiting = kWaiting;
        if (state_.compare_exchange_strong(waiting, kGiven, std::memory_order_acq_rel)) return std::nullopt;
        return std::move(value_);
    }

    // The waiter's side: the value when it is given within `budget` (or was given already), otherwise empty,
    // and the maker keeps it.
    std::optional<T> wait_for(std::chrono::nanoseconds budget, const Clock& clock) {
        const auto deadline = clock.steady_now() + budget;
        while (state_.load(std::memory_order_acquire) != kGiven && clock.steady_now() < deadline) relax();
        int waiting = kWaiting;
        if (state_.compare_exchange_strong(waiting, kLeft, std::memory_order_acq_rel)) return std::nullopt;
        return std::move(value_);  // given, just now or before
    }

private:
    enum : int { kWaiting, kGiven, kLeft };

    // Tells the processor this is a wait, so that it spends less power and yields to a sibling thread.
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<int> state_{kWaiting};
    T value_{};
};

}  // namespace tarnwick::platform
