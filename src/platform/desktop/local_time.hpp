#pragma once
// The wall-clock reading of an instant where the user is: the machine's time zone (TZ), daylight saving
// included. What people call "20:00" or "today".
#include <chrono>

namespace tarnwick::platform::desktop {

std::chrono::local_seconds to_local(std::chrono::system_clock::time_point instant);

}  // namespace tarnwick::platform::desktop
