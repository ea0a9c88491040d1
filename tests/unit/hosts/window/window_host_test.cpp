// The window host sets the process's environment up when it is made, not when the window runs: callers
// spawn tasks in between, and changing the environment while another thread reads it is a data race.
#include <cstdlib>

#include <gtest/gtest.h>

#include "bridge/registry.hpp"
#include "hosts/window/window_host.hpp"

namespace {

using namespace tarnwick;

TEST(WindowHost, SetsUpTheEnvironmentWhenMadeAndKeepsWhatTheUserSet) {
    ::unsetenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
    ::setenv("GDK_GL", "always", 1);  // the user's own choice

    const bridge::Registry registry;
    hosts::window::WindowHost host({"main", "t", 100, 100}, {}, registry);

    const char* monitor = std::getenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
    ASSERT_NE(monitor, nullptr);
    EXPECT_STREQ(monitor, "1");
    EXPECT_STREQ(std::getenv("GDK_GL"), "always");
}

// WebKit opens an inspector on the address either variable names, and whatever reaches it can run script in
// the page and so every command. Only a window made for automation keeps them.
TEST(WindowHost, OpensNoInspectorUnlessMadeForAutomation) {
    const bridge::Registry registry;
    for (bool automation : {false, true}) {
        ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
        ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
        hosts::window::WindowHost host({"main", "t", 100, 100, {}, automation}, {}, registry);
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, automation) << automation;
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr, automation) << automation;
    }
}

}  // namespace
