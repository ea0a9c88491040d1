#include <gtest/gtest.h>

#include "platform/desktop/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::platform::desktop {
namespace {

// Without a bus the session announces, none is started (GLib would autolaunch one through dbus-launch).
TEST(SessionBus, NoneWhereTheSessionAnnouncesNone) {
    test::TempDir runtime;  // a runtime folder without a "bus" socket in it
    using Vars = std::map<std::string, std::string>;
    for (const auto& vars : {Vars{}, Vars{{"DBUS_SESSION_BUS_ADDRESS", ""}}, Vars{{"XDG_RUNTIME_DIR", runtime.path().string()}}}) {
        auto bus = SessionBus::connect(MapEnv(vars));
        ASSERT_FALSE(bus);
        EXPECT_EQ(bus.error(), "セッションバスがありません");
    }
}

TEST(SessionBus, AnAddressWithNothingThereCannotBeReached) {
    // The connection is GLib's shared one, made from the process's own environment.
    test::TempDir dir;
    const std::string address = "unix:path=" + (dir.path() / "no-bus").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    auto bus = SessionBus::connect(MapEnv(std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address}}));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(bus);
    EXPECT_TRUE(bus.error().starts_with("セッションバスに接続できません: ")) << bus.error();
}

}  // namespace
}  // namespace tarnwick::platform::desktop
