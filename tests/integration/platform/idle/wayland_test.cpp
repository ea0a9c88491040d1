// ext-idle-notify-v1 against a compositor that speaks it (tests/support/fake_compositor).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/idle/open.hpp"
#include "rig.hpp"
#include "support/fake_compositor.hpp"

namespace tarnwick::platform::idle {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

using rig::eventually;
using rig::kStart;
using rig::SharedClock;

// Checks an idle source fed by a fake compositor, with a clock moved by hand. Each test opens the
// source through the environment built here, which points it at the compositor's own socket.
// Events reach the source some time after the call that sends them, so the tests poll with
// eventually until the value changes and then compare it.
MapEnv session_of(const test::FakeCompositor& compositor) {
    return MapEnv({{"WAYLAND_DISPLAY", test::FakeCompositor::kSocketName}, {"XDG_RUNTIME_DIR", compositor.runtime_dir()}});
}

TEST(IdleExtIdleNotify, TheLastInputWasTheTimeoutBeforeTheIdledEvent) {
    test::FakeCompositor compositor;
    SharedClock clock;
    Options options;
    options.threshold = 10min;
    auto source = open_ext_idle_notify(session_of(compositor), clock, options);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ((*source)->name(), "ext-idle-notify-v1");
    EXPECT_EQ(compositor.notifications(), (std::vector<std::uint32_t>{600'000}));
    EXPECT_EQ((*source)->last_input(), kStart) << "less than the timeout ago: now";

    clock.advance(30min);  // the compositor's timer ran out at +30 min
    compositor.idle();
    // Until the event arrives last_input() equals the clock's now, so a different value shows that
    // it was handled. The clock stands at +30 min and the timeout is 10 min, which gives +20 min.
    auto idle = eventually([&] { return (*source)->last_input(); }, [&](auto l) { return l != clock.now(); });
    EXPECT_EQ(idle, kStart + 20min);
    clock.advance(7min);
    // A source that subtracted the timeout from the present time would answer +27 min here.
    EXPECT_EQ((*source)->last_input(), kStart + 20min) << "stamped when it came, not when asked";

    compositor.input();
    auto back = eventually([&] { return (*source)->last_input(); }, [&](auto l) { return l == clock.now(); });
    // Activity counts as input now: 30 + 7 = 37 min.
    EXPECT_EQ(back, kStart + 37min);
}

TEST(IdleExtIdleNotify, ANewThresholdArmsANewNotification) {
    test::FakeCompositor compositor;
    SharedClock clock;
    auto source = open_ext_idle_notify(session_of(compositor), clock, Options{});
    ASSERT_TRUE(source) << source.error();
    (*source)->watch_for(25min);
    // 25 min is 1,500,000 ms. The whole list is compared, so a leftover notification with the
    // default threshold would fail.
    auto armed = eventually([&] { return compositor.notifications(); },
                            [](const auto& n) { return n == std::vector<std::uint32_t>{1'500'000}; });
    EXPECT_EQ(armed, (std::vector<std::uint32_t>{1'500'000})) << "the old one destroyed, the new one made";
    compositor.idle();
    auto idle = eventually([&] { return (*source)->last_input(); }, [&](auto l) { return l != clock.now(); });
    // The clock was not advanced, so the idled event dates the last input 25 min before the start.
    EXPECT_EQ(idle, kStart - 25min);
}

TEST(IdleExtIdleNotify, IsRefusedByACompositorWithoutTheProtocol) {
    test::FakeCompositor compositor({.offer_notifier = false});
    SharedClock clock;
    auto source = open_ext_idle_notify(session_of(compositor), clock, Options{});
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "the compositor does not offer ext_idle_notifier_v1");
}

TEST(IdleExtIdleNotify, AnswersNothingOnceTheCompositorHasGone) {
    test::FakeCompositor compositor;
    SharedClock clock;
    auto source = open_ext_idle_notify(session_of(compositor), clock, Options{});
    ASSERT_TRUE(source) << source.error();
    compositor.disconnect_clients();
    // A lost connection must give no value, since a time would pass for real activity.
    auto gone = eventually([&] { return (*source)->last_input(); }, [](auto l) { return !l.has_value(); });
    EXPECT_EQ(gone, std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform::idle
