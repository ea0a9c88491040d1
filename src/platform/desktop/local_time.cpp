#include "platform/desktop/local_time.hpp"

#include <ctime>

namespace tarnwick::platform::desktop {

std::chrono::local_seconds to_local(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(instant);
    std::tm tm{};
    // localtime_r leaves tm as it is when it fails (a time out of its range): the reading in UTC then.
    if (!::localtime_r(&t, &tm)) return local_seconds{floor<seconds>(instant).time_since_epoch()};
    return local_seconds{floor<seconds>(instant).time_since_epoch() + seconds{tm.tm_gmtoff}};
}

}  // namespace tarnwick::platform::desktop
