#pragma once
// What the window program hands the desktop services, standing in for the page and the GTK window in tests that
// drive `app::Desktop` directly: the events the page would hear, and how often the window was brought forward or
// closed. Both are read from the test's thread while the desktop writes from its own.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop.hpp"
#include "platform/events.hpp"

namespace tarnwick::test {

// Each event as "name payload".
struct RecordedEvents final : platform::EventSink {
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::string(event) + " " + payload.dump());
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    bool saw(const std::string& line) {
        std::lock_guard lock(mutex_);
        return std::ranges::find(seen_, line) != seen_.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

struct CountedWindow final : app::WindowControl {
    void present() override { ++presented; }
    void close() override { ++closed; }
    int presented = 0;
    int closed = 0;
};

}  // namespace tarnwick::test
