#pragma once
// One value passed from the thread that makes it to a thread that may wait a moment for it. The waiter
// looks for the value for at most its budget and then leaves; from then on the maker keeps the value and
// delivers it some other way. Whatever the timing, exactly one of the two ends up with the value. Each side
// calls once.
//
// The budget is measured on the steady clock, never on a clock a test can stop: the waiter must leave in
// time however the program's clock is set, since the maker may itself be waiting for the waiter's thread
// (the window's main thread waits so for a command, and the command may wait for a dialog there).
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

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
    std::optional<T> wait_for(std::chrono::nanoseconds budget) {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        while (state_.load(std::memory_order_acquire) != kGiven && std::chrono::steady_clock::now() < deadline) {
        }
        int waiting = kWaiting;
        if (state_.compare_exchange_strong(waiting, kLeft, std::memory_order_acq_rel)) return std::nullopt;
        return std::move(value_);  // given, just now or before
    }

private:
    enum : int { kWaiting, kGiven, kLeft };

    std::atomic<int> state_{kWaiting};
    T value_{};
};

}  // namespace tarnwick::platform
