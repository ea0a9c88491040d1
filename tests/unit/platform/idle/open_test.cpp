/*
 * Checks how idle and sleep sources are found, and what is reported when they are not. The tests
 * go from the parts to the whole: the arithmetic that turns an idle count into an instant, the
 * choice of a bus address, each opener on its own, and finally open_sources, which tries them in
 * turn and collects a reason for each refusal. Variables come from a MapEnv, the time from a fixed
 * clock and sockets from temporary folders, so the results do not hang on the desktop running the
 * tests.
 */
#include "platform/idle/open.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/idle/bus.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::platform::idle {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const Instant kNow = sys_days(2025y / March / 3) + 9h;

TEST(IdleInputBefore, CountsBackFromNowAndNeverMoreThanAYear) {
    EXPECT_EQ(input_before(kNow, 0), kNow);
    // The count is in milliseconds: 90'000 is 90 seconds.
    EXPECT_EQ(input_before(kNow, 90'000), kNow - 90s);
    // Exactly the limit, 31,622,400,000 ms, which no longer fits in 32 bits; hence the ull suffix.
    EXPECT_EQ(input_before(kNow, 366ull * 24 * 3600 * 1000), kNow - days(366));
    // A peer may send any 64-bit count: taking it as it is would overflow the clock's arithmetic.
    EXPECT_EQ(input_before(kNow, std::numeric_limits<std::uint64_t>::max()), kNow - days(366));
}

// A listening socket at `path`, as a user's bus is.
void listen_at(const std::filesystem::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and at most its size less one byte is copied, so the path stays
    // terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
}

// A non-empty variable wins, even when the bus socket exists. The session bus then falls back to a
// socket that must really be there, while the system bus falls back to a fixed path.
TEST(IdleBusAddress, ComesFromTheEnvironmentOrTheUsersBusSocket) {
    test::TempDir runtime;
    listen_at(runtime.path() / "bus");
    test::TempDir empty;
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bus::Bus bus;
        std::string expected;  // the address, or the error
    };
    const Case cases[] = {
        {"session_variable", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/s"}, {"XDG_RUNTIME_DIR", runtime.path()}},
         bus::Bus::session, "unix:path=/tmp/s"},
        {"users_bus_socket", {{"XDG_RUNTIME_DIR", runtime.path()}}, bus::Bus::session,
         "unix:path=" + (runtime.path() / "bus").string()},
        {"empty_variable_falls_back", {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime.path()}},
         bus::Bus::session, "unix:path=" + (runtime.path() / "bus").string()},
        {"no_session_bus", {{"XDG_RUNTIME_DIR", empty.path()}}, bus::Bus::session,
         "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is not there"},
        {"relative_runtime_dir_is_not_used", {{"XDG_RUNTIME_DIR", "run"}}, bus::Bus::session,
         "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is not there"},
        {"system_variable", {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/tmp/y"}}, bus::Bus::system, "unix:path=/tmp/y"},
        {"system_default", {}, bus::Bus::system, "unix:path=/var/run/dbus/system_bus_socket"},
    };
    for (const auto& c : cases) {
        auto address = bus::address_of(MapEnv(c.env), c.bus);
        // Address and error share one column, so a row passes on the text alone; the wording tells
        // which of the two it is.
        EXPECT_EQ(address ? *address : address.error(), c.expected) << c.name;
    }
}

// Whatever the machine runs, these sources are refused by what the environment says alone.
TEST(IdleSourceRefused, ByTheEnvironmentAlone) {
    ManualClock clock(kNow);
    test::TempDir empty;
    const std::string missing_socket = (empty.path() / "wayland-9").string();
    struct Case {
        const char* name;
        // The openers share this signature, which lets one table drive them all.
        Opened<IdleSource> (*open)(const Env&, const Clock&, const Options&);
        std::map<std::string, std::string> env;
        std::string reason;
    };
    // The Wayland rows for the screen saver set DISPLAY too, so they show that the session type is
    // refused before a display is tried. In the last row the name is an absolute path, which needs
    // no XDG_RUNTIME_DIR; at 121 characters it exceeds the 108 bytes Linux gives a socket path.
    const Case cases[] = {
        {"screen_saver_under_wayland", &open_screen_saver, {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "a Wayland session (WAYLAND_DISPLAY is set): Xwayland sees only input to X11 windows"},
        {"screen_saver_in_a_wayland_session", &open_screen_saver, {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "a Wayland session (XDG_SESSION_TYPE=wayland): Xwayland sees only input to X11 windows"},
        {"screen_saver_without_display", &open_screen_saver, {}, "DISPLAY is not set"},
        {"screen_saver_display_not_there", &open_screen_saver, {{"DISPLAY", ":99999"}},
         "cannot open display :99999"},
        {"mutter_without_session_bus", &open_mutter_idle_monitor, {{"XDG_RUNTIME_DIR", empty.path()}},
         "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is not there"},
#ifdef TARNWICK_HAVE_EXT_IDLE_NOTIFY
        {"wayland_without_display", &open_ext_idle_notify, {}, "WAYLAND_DISPLAY is not set"},
        {"wayland_name_without_runtime_dir", &open_ext_idle_notify, {{"WAYLAND_DISPLAY", "wayland-0"}},
         "XDG_RUNTIME_DIR is not set"},
        {"wayland_socket_not_there", &open_ext_idle_notify, {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", empty.path()}},
         "cannot connect to " + missing_socket + ": No such file or directory"},
        {"wayland_path_too_long", &open_ext_idle_notify, {{"WAYLAND_DISPLAY", "/" + std::string(120, 'w')}},
         "the socket path is too long: /" + std::string(120, 'w')},
#endif
    };
    for (const auto& c : cases) {
        auto source = c.open(MapEnv(c.env), clock, Options{});
        ASSERT_FALSE(source) << c.name;
        EXPECT_EQ(source.error(), c.reason) << c.name;
    }
}

TEST(IdleSources, NoSourceAtAllGivesNothingAndSaysWhyForEach) {
    ManualClock clock(kNow);
    test::TempDir empty;
    const std::string no_bus = "unix:path=" + (empty.path() / "no-bus").string();
    // The runtime folder holds no bus socket, which rules out the session bus. The system bus
    // needs an explicit dead address, because without one the default path could reach the
    // machine's real bus.
    MapEnv env({{"XDG_RUNTIME_DIR", empty.path()}, {"DBUS_SYSTEM_BUS_ADDRESS", no_bus}});
    bool called = false;
    // The callback is for sleep events; with no source open it must not run, not even during the
    // search.
    auto found = open_sources(env, clock, [&](const SleepEvent&) { called = true; });
    EXPECT_FALSE(found.idle);
    EXPECT_FALSE(found.sleep);
    EXPECT_FALSE(called);
    std::vector<std::string_view> tried;
    for (const auto& r : found.refused) {
        tried.push_back(r.source);
        EXPECT_FALSE(r.reason.empty()) << r.source;
    }
    // Fixes the order of the attempts as well as their names. ext-idle-notify-v1 is expected in
    // every build, with or without TARNWICK_HAVE_EXT_IDLE_NOTIFY, so a build lacking it must still
    // report it as refused.
    EXPECT_EQ(tried, (std::vector<std::string_view>{"org.gnome.Mutter.IdleMonitor", "ext-idle-notify-v1", "MIT-SCREEN-SAVER",
                                                    "logind IdleHint", "logind PrepareForSleep"}));
    // Positions 2 and 3 follow the order above: MIT-SCREEN-SAVER, then logind IdleHint, whose
    // reason must carry the address that was tried.
    EXPECT_EQ(found.refused[2].reason, "DISPLAY is not set");
    EXPECT_TRUE(found.refused[3].reason.starts_with("cannot connect to " + no_bus + ": ")) << found.refused[3].reason;
}

}  // namespace
}  // namespace tarnwick::platform::idle
