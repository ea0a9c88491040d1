#pragma once
// One value passed from the thread that makes it to a thread that may wait a moment for it. The waiter
// looks for the value for at most its budget and then leaves; from then on the maker keeps the value and
// delivers it some other way. Whatever the timing, exactly one of the two ends up with the value. Each side
// calls once.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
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
    // and the maker keeps it. Between two looks the waiter offers its processor to any thread waiting for one
    // (`pass_turn`): the maker, just woken, is often queued on this very processor, and a waiter that kept it
    // would see nothing until its budget ran out. With no other thread waiting, the offer returns at once.
    template <typename PassTurn = void (*)()>
    std::optional<T> wait_for(std::chrono::nanoseconds budget, const Clock& clock,
                              PassTurn pass_turn = &offer_processor) {
        const auto deadline = clock.steady_now() + budget;
        while (state_.load(std::memory_order_acquire) != kGiven && clock.steady_now() < deadline) pass_turn();
        int waiting = kWaiting;
        if (state_.compare_exchange_strong(waiting, kLeft, std::memory_order_acq_rel)) return std::nullopt;
        return std::move(value_);  // given, just now or before
    }

private:
    enum : int { kWaiting, kGiven, kLeft };

    static void offer_processor() { std::this_thread::yield(); }

    std::atomic<int> state_{kWaiting};
    T value_{};
};

}  // namespace tarnwick::platform
