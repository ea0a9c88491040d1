#pragma once
// Work that outlives the command that started it (the sign-in completion task). The host that owns the
// runner decides how long such work may keep the program alive: the window lets it end with the process,
// the stdio host waits for it at end of input.
#include <expected>
#include <functional>
#include <string>

namespace tarnwick::platform {

class Background {
public:
    virtual ~Background() = default;
    // Starts the task; fails, without running it, when no worker can take it.
    virtual std::expected<void, std::string> spawn(std::function<void()> task) = 0;
};

}  // namespace tarnwick::platform
