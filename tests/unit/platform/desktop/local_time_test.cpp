/*
 * Checks how an instant becomes wall-clock time in the process's zone, and which folder tray icons
 * go to. The time test changes TZ through a scoped guard for each row, so it alters state shared
 * by the whole process and must not run beside threads that read the environment. The folder test
 * passes its variables in a MapEnv and leaves the process alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/desktop/local_time.hpp"
#include "platform/desktop/tray.hpp"

namespace tarnwick::platform::desktop {
namespace {

using namespace std::chrono;

// The zone is the process's: set for this test, put back after it.
class Zone {
public:
    // Copies the old value before the body runs, since setenv may invalidate the pointer getenv
    // returned.
    explicit Zone(const char* tz) : old_(std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ is unset again rather than left empty, and tzset makes the C library take up the
    // restored value.
    ~Zone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// Relabels a calendar day as local without converting any zone, so expected values do not depend
// on the code under test.
local_seconds local(sys_days day, seconds since_midnight) { return local_seconds{day.time_since_epoch() + since_midnight}; }

TEST(LocalTime, ReadsTheWallClockOfTheZone) {
    struct Case {
        const char* tz;
        sys_seconds instant;
        local_seconds expected;
    };
    // Tokyo is nine hours ahead: 15:30 UTC on 3 March is 24:30 there, which is 00:30 on the 4th.
    for (const auto& c : std::initializer_list<Case>{
             {"Asia/Tokyo", sys_days{2025y / March / 3} + 11h, local(sys_days{2025y / March / 3}, 20h)},
             {"Asia/Tokyo", sys_days{2025y / March / 3} + 15h + 30min, local(sys_days{2025y / March / 4}, 30min)},
             {"UTC", sys_days{2025y / March / 3} + 20h, local(sys_days{2025y / March / 3}, 20h)},
             // Berlin on the last Sunday of March: 01:59 CET, then 03:00 CEST one minute later.
             {"Europe/Berlin", sys_days{2025y / March / 30} + 59min, local(sys_days{2025y / March / 30}, 1h + 59min)},
             {"Europe/Berlin", sys_days{2025y / March / 30} + 1h, local(sys_days{2025y / March / 30}, 3h)},
         }) {
        Zone zone(c.tz);
        EXPECT_EQ(to_local(c.instant), c.expected) << c.tz;
    }
}

TEST(TrayIconDir, RuntimeFolderThenCache) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{{"HOME", "/home/me"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/com.brovane.tarnwick/icons"},
             {{{"HOME", "/home/me"}, {"XDG_CACHE_HOME", "/var/cache/me"}}, "/var/cache/me/com.brovane.tarnwick/icons"},
             // Relative values are no place: the rules ignore them.
             {{{"HOME", "/home/me"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", "cache"}},
              "/home/me/.cache/com.brovane.tarnwick/icons"},
         }) {
        EXPECT_EQ(tray_icon_dir(MapEnv(c.env), "com.brovane.tarnwick"), c.expected);
    }
}

}  // namespace
}  // namespace tarnwick::platform::desktop
