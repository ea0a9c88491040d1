#pragma once
// The program's one clock, reached through the Context so that tests can set the time. Wall time is for
// what is shown, stored or sent (expiries, timestamps); monotonic time is for measuring waits and lockouts,
// which must not jump when the wall clock is set.
#include <chrono>

namespace tarnwick::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told to; both readings advance together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start = {}) : wall_(start) {}
    std::chrono::system_clock::time_point now() const override { return wall_; }
    std::chrono::steady_clock::time_point steady_now() const override { return steady_; }
    void advance(std::chrono::nanoseconds by) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
        steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    }

private:
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point steady_{};
};

}  // namespace tarnwick::platform
