#pragma once
// What the idle sources' tests share: a clock the test moves that the sources' own threads read too, and a
// poll with a deadline for what a real peer must move.
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/clock.hpp"

namespace tarnwick::platform::idle::rig {

inline const std::chrono::system_clock::time_point kStart =
    std::chrono::sys_days(std::chrono::year(2025) / std::chrono::March / 3) + std::chrono::hours(9);

class SharedClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        std::lock_guard lock(mutex_);
        return clock_.now();
    }
    std::chrono::steady_clock::time_point steady_now() const override {
        std::lock_guard lock(mutex_);
        return clock_.steady_now();
    }
    void advance(std::chrono::nanoseconds by) {
        std::lock_guard lock(mutex_);
        clock_.advance(by);
    }

private:
    mutable std::mutex mutex_;
    ManualClock clock_{kStart};
};

// Reads until `done` holds for the reading, at most `limit`; the last reading.
template <typename Read, typename Done>
auto eventually(Read read, Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto value = read();
    for (auto deadline = std::chrono::steady_clock::now() + limit; !done(value) && std::chrono::steady_clock::now() < deadline;
         value = read())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return value;
}

}  // namespace tarnwick::platform::idle::rig
