#pragma once
// The last clock state the page published, and when it arrived. The page publishes from a command's worker;
// whatever shows it (the tray, the command line, the reminders) reads it on the main loop, told by the
// listener, which is called on the publishing thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "features/tray/records.hpp"

namespace tarnwick::features::tray {

using Instant = std::chrono::system_clock::time_point;

struct Published {
    ClockState state;
    // The program's clock when it arrived: running times move on from here.
    Instant at;
    // Counts publications from 1, so that a reader can wait for one newer than what it has seen.
    std::uint64_t generation = 0;
};

class ClockBoard {
public:
    void publish(ClockState state, Instant at);
    std::optional<Published> latest() const;
    // Called after each publication; set it before the page can publish.
    void listen(std::function<void()> listener);

private:
    mutable std::mutex mutex_;
    std::optional<Published> latest_;
    std::function<void()> listener_;
};

}  // namespace tarnwick::features::tray
