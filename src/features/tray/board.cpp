/*
 * Keeps the latest published clock state under a mutex and tells one listener about each
 * publication.
 */
#include "features/tray/board.hpp"

namespace tarnwick::features::tray {

void ClockBoard::publish(ClockState state, Instant at) {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t generation = latest_ ? latest_->generation + 1 : 1;
        latest_ = Published{std::move(state), at, generation};
        listener = listener_;
    }
    // Called on a copy after the lock is released: a listener that calls latest() would otherwise
    // lock mutex_ twice on one thread.
    if (listener) listener();
}

std::optional<Published> ClockBoard::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void ClockBoard::listen(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace tarnwick::features::tray
