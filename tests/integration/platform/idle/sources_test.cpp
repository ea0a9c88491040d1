// The idle and sleep sources against real peers: Xvfb's screen-saver extension moved by xdotool, and fakes
// of Mutter's IdleMonitor and of logind on private buses (a stand-in session bus and a stand-in system bus).
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "features/idle/sources.hpp"
#include "features/idle/watch.hpp"
#include "platform/idle/open.hpp"
#include "rig.hpp"
#include "support/daemon.hpp"
#include "support/fake_dbus.hpp"
#include "support/process.hpp"

namespace tarnwick::platform::idle {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

using rig::eventually;
using rig::kStart;
using rig::SharedClock;

// What a sleep watch reported, taken in order.
class SleepEvents {
public:
    // The handler captures this, so the object must outlive every watch it is given to. It takes
    // the lock because a source may call it from a thread of its own.
    SleepHandler handler() {
        return [this](const SleepEvent& e) {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
            arrived_.notify_all();
        };
    }
    // The next event, waiting at most `limit` for it.
    std::optional<SleepEvent> next(milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before any waiting, so an event already queued is returned even
        // with a limit of 0ms. With that limit, nullopt means that nothing had arrived by now.
        if (!arrived_.wait_for(lock, limit, [&] { return !events_.empty(); })) return std::nullopt;
        auto e = events_.front();
        events_.pop_front();
        return e;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<SleepEvent> events_;
};

// Buses standing in for the session's and the system's, and the environment that names them.
struct Buses {
    // Two separate buses, so a service found on the wrong one makes a test fail instead of passing
    // by chance.
    test::PrivateBus session, system;
    MapEnv env() const {
        // The map holds these two variables and nothing else. DISPLAY, WAYLAND_DISPLAY and
        // XDG_SESSION_ID stay unset unless a test sets them, whatever the machine running the
        // tests has.
        return MapEnv({{"DBUS_SESSION_BUS_ADDRESS", session.address()}, {"DBUS_SYSTEM_BUS_ADDRESS", system.address()}});
    }
};

// Keeps the wait for a peer that never answers short; the tests' own limits of several seconds
// leave ample room above it.
Options quick() {
    Options o;
    o.call_timeout = 300ms;
    return o;
}

// ---------------------------------------------------------------------------------------------------------
// org.gnome.Mutter.IdleMonitor

TEST(IdleMutter, ReportsTheLastInputFromTheCompositorsCount) {
    Buses buses;
    test::FakeMutterIdleMonitor mutter(buses.session.address());
    SharedClock clock;
    auto source = open_mutter_idle_monitor(buses.env(), clock, quick());
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ((*source)->name(), "org.gnome.Mutter.IdleMonitor");
    // The fake's initial count is zero and the clock stands at kStart, so the last input is now.
    EXPECT_EQ((*source)->last_input(), kStart);
    mutter.set_idletime(12min + 250ms);
    // The monitor gives a duration, and the source subtracts it from the clock's present time. The
    // 250ms must survive, so the count is not rounded to seconds.
    EXPECT_EQ((*source)->last_input(), kStart - 12min - 250ms);
    // The largest count the type can hold is cut to 366 days before the subtraction, which would
    // otherwise leave the range of a time point.
    mutter.set_idletime_ms(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ((*source)->last_input(), kStart - days(366));
}

TEST(IdleMutter, IsRefusedWhenItDoesNotAnswerAsMutterDoes) {
    struct Case {
        const char* name;
        std::optional<test::FakeMutterIdleMonitor::Mode> mode;  // nothing: Mutter is not on the bus
        const char* reason;                                      // a part of the reason
    };
    using Mode = test::FakeMutterIdleMonitor::Mode;
    // Each reason is only a fragment, because the full message also carries text that is not fixed
    // here. "(s)" is the type signature of the wrong reply.
    const Case cases[] = {
        {"not_on_the_bus", std::nullopt, "NameHasNoOwner"},
        {"an_error", Mode::error, "no such monitor"},
        {"another_type", Mode::wrong_type, "(s)"},
        {"no_answer", Mode::silent, "Timeout was reached"},
    };
    for (const auto& c : cases) {
        // Fresh buses for each case, so a fake from an earlier one cannot answer for the case
        // where Mutter is absent.
        Buses buses;
        std::optional<test::FakeMutterIdleMonitor> mutter;
        if (c.mode) {
            mutter.emplace(buses.session.address());
            mutter->set_mode(*c.mode);
        }
        SharedClock clock;
        // Real time is measured here, because the SharedClock moves only when a test advances it
        // and would show no wait at all.
        const auto started = steady_clock::now();
        auto source = open_mutter_idle_monitor(buses.env(), clock, quick());
        ASSERT_FALSE(source) << c.name;
        EXPECT_NE(source.error().find(c.reason), std::string::npos) << c.name << ": " << source.error();
        // The call timeout is 300ms, so 5s leaves room for a slow machine and still catches a fall
        // back to D-Bus's much longer default timeout.
        EXPECT_LT(steady_clock::now() - started, 5s) << c.name << ": waited no longer than the call timeout";
    }
}

TEST(IdleMutter, AnswersNothingWhileMutterIsGoneAndAgainWhenItIsBack) {
    Buses buses;
    auto mutter = std::make_unique<test::FakeMutterIdleMonitor>(buses.session.address());
    SharedClock clock;
    auto source = open_mutter_idle_monitor(buses.env(), clock, quick());
    ASSERT_TRUE(source) << source.error();
    // Destroying the fake takes Mutter off the bus while the source stays open. The source must
    // then answer nothing rather than repeat its last reading, which would look like a user who is
    // still idle.
    mutter.reset();
    EXPECT_EQ((*source)->last_input(), std::nullopt);
    mutter = std::make_unique<test::FakeMutterIdleMonitor>(buses.session.address());
    mutter->set_idletime(3s);
    // The same source object is asked throughout, so it must reach the new owner of the name
    // without being opened again.
    EXPECT_EQ((*source)->last_input(), kStart - 3s);
}

// ---------------------------------------------------------------------------------------------------------
// logind

// A fake logind on the stand-in system bus, and a sleep watch on it that reports into `events`.
class IdleLogindSleep : public testing::Test {
protected:
    // The watch is returned to the test and destroyed there, before the clock and the events it
    // refers to.
    Opened<SleepWatch> open(Options options = quick()) {
        return open_logind_sleep(buses.env(), clock, events.handler(), options);
    }
    // The order of the members matters: logind is built from the system bus's address, and the bus
    // must still be there when logind is destroyed.
    Buses buses;
    // Optional, so that a test can take logind off the bus before opening the watch.
    std::optional<test::FakeLogind> logind{std::in_place, buses.system.address()};
    SharedClock clock;
    SleepEvents events;
};

TEST_F(IdleLogindSleep, StampsSleepAndResumeAndHoldsTheSystemUntilTheSleepIsNoted) {
    Options options = quick();
    options.inhibitor_who = "ターンウィック";
    options.inhibitor_why = "離席の記録";
    auto watch = open(options);
    ASSERT_TRUE(watch) << watch.error();
    EXPECT_EQ((*watch)->name(), "logind PrepareForSleep");
    ASSERT_EQ(logind->inhibitors().size(), 1u);
    // A copy, since the list of inhibitors grows when the lock is taken again after the wake-up.
    const auto lock = logind->inhibitors()[0];
    EXPECT_EQ(lock.what, "sleep");
    EXPECT_EQ(lock.who, "ターンウィック");
    EXPECT_EQ(lock.why, "離席の記録");
    // A "delay" lock holds the sleep back only for a limited time, until the holder lets go; a
    // "block" lock would forbid it.
    EXPECT_EQ(lock.mode, "delay");
    EXPECT_FALSE(logind->lock_released(0ms)) << "held while awake";

    // The clock is moved before the signal, so the event must carry the time at which the signal
    // came, 5 minutes after the start, and not the time the watch was opened.
    clock.advance(5min);
    logind->prepare_for_sleep(true);
    auto sleeping = events.next();
    ASSERT_TRUE(sleeping);
    EXPECT_EQ(sleeping->kind, SleepEvent::Kind::going_to_sleep);
    EXPECT_EQ(sleeping->at, kStart + 5min);
    // The release may come a little after the event has reached the queue, so this waits for it.
    // Without the release, logind would delay each sleep until its own limit ran out.
    EXPECT_TRUE(logind->lock_released(10s)) << "let go once the sleep is noted";

    clock.advance(1h);
    logind->prepare_for_sleep(false);
    auto resumed = events.next();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->kind, SleepEvent::Kind::resumed);
    // The hour asleep is added to the 5 minutes before it.
    EXPECT_EQ(resumed->at, kStart + 1h + 5min);
    // The lock is taken again after the handler has returned.
    auto taken = eventually([&] { return logind->inhibitors().size(); }, [](auto n) { return n == 2; });
    // The fake lists each lock it has granted, released ones included, so two means the first lock
    // and its successor.
    EXPECT_EQ(taken, 2u) << "held again after the wake-up";
    // The first lock has already been let go, so this answer concerns the second one.
    EXPECT_FALSE(logind->lock_released(0ms));
}

TEST_F(IdleLogindSleep, TakesNoSignalFromAnyoneButLogind) {
    auto watch = open();
    ASSERT_TRUE(watch) << watch.error();
    const std::string watcher = logind->last_caller();  // the watch's connection, which asked for the lock
    ASSERT_FALSE(watcher.empty());
    // The first stray is broadcast, the second addressed to the watch's own connection. The bus
    // delivers an addressed signal without regard to match rules, so a rule that names the sender
    // is not enough and the watch must check the sender itself.
    test::send_stray_prepare_for_sleep(buses.system.address(), true);
    test::send_stray_prepare_for_sleep(buses.system.address(), true, watcher.c_str());
    // The strays announce a sleep, while logind's own signal announces a wake-up. The kind of the
    // first event therefore tells whether a stray got through.
    logind->prepare_for_sleep(false);
    auto first = events.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, SleepEvent::Kind::resumed) << "the strays came first and were dropped";
    // Checks that no stray is queued behind the real event either.
    EXPECT_FALSE(events.next(0ms));
}

TEST_F(IdleLogindSleep, StillReportsWhenLogindRefusesTheLock) {
    // The lock only buys time to note the sleep. Losing it must not cost the events themselves, so
    // opening still succeeds.
    logind->set_refuse_inhibit(true);
    auto watch = open();
    ASSERT_TRUE(watch) << watch.error();
    logind->prepare_for_sleep(true);
    auto e = events.next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, SleepEvent::Kind::going_to_sleep);
}

TEST_F(IdleLogindSleep, IsRefusedWithoutLogind) {
    // Logind must be gone before the watch opens, since the refusal is decided at that moment.
    logind.reset();
    auto watch = open();
    ASSERT_FALSE(watch);
    EXPECT_EQ(watch.error(), "org.freedesktop.login1 is not on the system bus");
}

TEST(IdleLogindHint, TellsWhenTheSessionsHintWasSet) {
    Buses buses;
    test::FakeLogind logind(buses.system.address());
    SharedClock clock;
    for (const char* session : {"7", ""}) {  // the session XDG_SESSION_ID names, or logind's "auto"
        // Built anew in each round, so the second round really has no XDG_SESSION_ID left over
        // from the first.
        MapEnv env = buses.env();
        if (*session) env.set("XDG_SESSION_ID", session);
        // The round before ended with the hint set, so it is cleared first.
        logind.set_idle_hint(false);
        auto source = open_logind_idle_hint(env, clock, quick());
        ASSERT_TRUE(source) << source.error();
        EXPECT_EQ((*source)->last_input(), clock.now()) << "not idle: in use now";
        // With the hint set, the answer is the time at which it was set and not the time of
        // asking.
        logind.set_idle_hint(true, clock.now() - 20min);
        EXPECT_EQ((*source)->last_input(), clock.now() - 20min);
        // The time is capped at now, so a hint dated an hour ahead cannot put the last input in
        // the future.
        logind.set_idle_hint(true, clock.now() + 1h);
        EXPECT_EQ((*source)->last_input(), clock.now()) << "a hint from the future says nothing earlier than now";
    }
    MapEnv other = buses.env();
    // The fake does not know session 9, so the refusal comes when the source is opened and carries
    // logind's own error.
    other.set("XDG_SESSION_ID", "9");
    auto source = open_logind_idle_hint(other, clock, quick());
    ASSERT_FALSE(source);
    EXPECT_NE(source.error().find("No session found"), std::string::npos) << source.error();
}

// ---------------------------------------------------------------------------------------------------------
// The X server's screen-saver extension

struct Xvfb {
    // With -displayfd the server picks a free display and writes its number to descriptor 3 once
    // it accepts connections. Tests running side by side thus get displays of their own, and
    // nobody connects too early.
    test::Daemon server{TARNWICK_XVFB, {"-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}};
    std::string display() const { return ":" + server.ready_line(); }
    // An ASSERT in a helper returns from the helper only. If xdotool fails, the test is marked as
    // failed but its body goes on.
    void move_pointer(int x, int y) const {
        auto r = test::run_process(TARNWICK_XDOTOOL, {.args = {"mousemove", std::to_string(x), std::to_string(y)},
                                                      .env = {{"DISPLAY", display()}}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
};


// The clock stands still, so the last input read is the server's own count back from one moment.
TEST(IdleScreenSaver, IdleTimeGrowsWithoutInputAndStartsAgainOnSyntheticInput) {
    Xvfb x;
    ManualClock clock(kStart);
    auto source = open_screen_saver(MapEnv({{"DISPLAY", x.display()}}), clock, Options{});
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ((*source)->name(), "MIT-SCREEN-SAVER");

    x.move_pointer(10, 10);
    // Some real time passes between the pointer's move and this reading, so its exact value is
    // unknown. It serves only as a mark to compare with.
    const auto first = (*source)->last_input();
    ASSERT_TRUE(first);
    // Without input the count grows: the last input lies further back each time.
    auto idle = eventually([&] { return (*source)->last_input(); }, [&](const auto& l) { return l && kStart - *l >= 1s; });
    ASSERT_TRUE(idle);
    // The clock stands at kStart, so a last input one second or more before it means that the
    // server has counted at least that long.
    EXPECT_GE(kStart - *idle, 1s);
    EXPECT_LT(*idle, *first);

    x.move_pointer(200, 150);
    const auto moved = (*source)->last_input();
    ASSERT_TRUE(moved);
    // Only the order is compared: a smaller count from the server gives a later last input,
    // whatever time xdotool took.
    EXPECT_GT(*moved, *idle) << "the input just made starts the count again";
}

TEST(IdleScreenSaver, AnswersNothingOnceTheServerIsGoneAndTheProcessLivesOn) {
    Xvfb x;
    SystemClock clock;
    auto source = open_screen_saver(MapEnv({{"DISPLAY", x.display()}}), clock, Options{});
    ASSERT_TRUE(source) << source.error();
    // A reading before the stop shows that the source worked, so the missing answers below come
    // from the lost server.
    ASSERT_TRUE((*source)->last_input());
    x.server.stop();
    EXPECT_EQ((*source)->last_input(), std::nullopt);
    // Asked twice because the first call may be the one that finds the connection broken; the next
    // must cope with a connection already known to be dead.
    EXPECT_EQ((*source)->last_input(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------
// The choice, and the program's own environment

TEST(IdleSourcesChoice, TakesTheFirstThatWorksInOrder) {
    Xvfb x;
    Buses buses;
    auto mutter = std::make_unique<test::FakeMutterIdleMonitor>(buses.session.address());
    test::FakeLogind logind(buses.system.address());
    SharedClock clock;
    MapEnv env = buses.env();
    env.set("DISPLAY", x.display());
    SleepEvents events;

    // All sources but the Wayland one could work here, so the choice shows the order of preference
    // and not mere availability.
    auto all = open_sources(env, clock, events.handler(), quick());
    ASSERT_TRUE(all.idle && all.sleep);
    EXPECT_EQ(all.idle->name(), "org.gnome.Mutter.IdleMonitor");
    EXPECT_EQ(all.sleep->name(), "logind PrepareForSleep");
    // The search ends at the first source that works; those after it are not tried and so not
    // listed as refused.
    EXPECT_TRUE(all.refused.empty());

    mutter.reset();
    auto no_mutter = open_sources(env, clock, events.handler(), quick());
    ASSERT_TRUE(no_mutter.idle);
    EXPECT_EQ(no_mutter.idle->name(), "MIT-SCREEN-SAVER");
    // Refusals are listed in the order tried. The Wayland source fails because the map names no
    // WAYLAND_DISPLAY, which leaves the X server as the third choice.
    ASSERT_EQ(no_mutter.refused.size(), 2u);
    EXPECT_EQ(no_mutter.refused[0].source, "org.gnome.Mutter.IdleMonitor");
    EXPECT_EQ(no_mutter.refused[1].source, "ext-idle-notify-v1");

    // Without a display the X source drops out too, and logind's hint is the last one left. Sleep
    // comes from logind in each of these rounds.
    env.unset("DISPLAY");
    auto only_logind = open_sources(env, clock, events.handler(), quick());
    ASSERT_TRUE(only_logind.idle && only_logind.sleep);
    EXPECT_EQ(only_logind.idle->name(), "logind IdleHint");
}

TEST(IdleSourcesChoice, TheProgramsOwnEnvironmentNamesTheBusesAndTheDisplay) {
    Xvfb x;
    test::PrivateBus system;
    test::FakeLogind logind(system.address());
    // A fresh session bus of dbus-run-session's, where Mutter does not run; the system bus is ours.
    auto r = test::run_process(TARNWICK_DBUS_RUN_SESSION,
                               {.args = {"--", test::build_path("idle_probe").string()},
                                .env = {{"DISPLAY", x.display()},
                                        {"DBUS_SYSTEM_BUS_ADDRESS", system.address()},
                                        {"WAYLAND_DISPLAY", std::nullopt},
                                        {"XDG_SESSION_TYPE", std::nullopt},
                                        {"NO_COLOR", "1"}}});
    // The probe returns 2 if its log cannot be set up, and dbus-run-session passes on its child's
    // exit code, so zero covers both.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("INFO quorvel_lib::features::idle::sources: 離席の検出: 入力=MIT-SCREEN-SAVER, スリープ=logind PrepareForSleep"),
              std::string::npos)
        << r.out;
    // The text stops before the reason, whose wording comes from the bus and is not fixed here.
    EXPECT_NE(r.out.find("DEBUG quorvel_lib::features::idle::sources: 離席の検出に使えません: org.gnome.Mutter.IdleMonitor: "),
              std::string::npos)
        << r.out;
    // The probe prints this only after a real reading, so the source has not just been opened but
    // has also answered.
    EXPECT_NE(r.out.find("answers=yes"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------------------------------------
// The watch over real sources: idle time injected through the fake monitor, sleep through the fake logind

TEST(IdleWatchOverRealSources, AsksFromTheIdleStartTheMonitorGaveAndFromTheSleepSignal) {
    Buses buses;
    test::FakeMutterIdleMonitor mutter(buses.session.address());
    test::FakeLogind logind(buses.system.address());
    SharedClock clock;
    SleepEvents events;
    auto sources = open_sources(buses.env(), clock, events.handler(), quick());
    ASSERT_TRUE(sources.idle && sources.sleep);
    // The watch gets a plain pointer to the idle source, so sources must stay alive as long as the
    // watch is used.
    features::idle::Watch watch(sources.idle.get(), clock);
    watch.set_categories({{3, features::idle::WorkState::working}});

    // Twelve minutes without input, seen by a poll that came two minutes late.
    clock.advance(14min);
    mutter.set_idletime(12min);
    // The user is still away, so the poll only notes the idle start, 14 minus 12 minutes after the
    // start of the test. The question waits until the user is back.
    EXPECT_EQ(watch.poll().kind, features::idle::Update::Kind::none);
    clock.advance(20min);
    mutter.set_idletime(0ms);  // the user is back
    auto asked = watch.poll();
    ASSERT_EQ(asked.kind, features::idle::Update::Kind::ask);
    EXPECT_EQ(asked.question.idle_since, kStart + 2min);
    // The return is seen at 14 + 20 = 34 minutes, when the count has dropped to zero.
    EXPECT_EQ(asked.question.came_back, kStart + 34min);
    clock.advance(1min);
    // The break begins at the idle start, minute 2, but ends when the question is answered, minute
    // 35, and not at the return in minute 34.
    EXPECT_EQ(watch.answer(features::idle::Answer::as_break),
              (std::vector<features::idle::Action>{{3, "break", kStart + 2min}, {3, "back", kStart + 35min}}));

    // The lid closed, and opened an hour later.
    clock.advance(5min);
    logind.prepare_for_sleep(true);
    auto sleeping = events.next();
    ASSERT_TRUE(sleeping);
    // Falling asleep only marks the time, 35 + 5 = 40 minutes; nobody is there to be asked until
    // the resume.
    EXPECT_EQ(watch.sleep_event(*sleeping).kind, features::idle::Update::Kind::none);
    clock.advance(1h);
    mutter.set_idletime(1h);  // the monitor may still count from before the sleep
    logind.prepare_for_sleep(false);
    auto resumed = events.next();
    ASSERT_TRUE(resumed);
    auto after_sleep = watch.sleep_event(*resumed);
    ASSERT_EQ(after_sleep.kind, features::idle::Update::Kind::ask);
    EXPECT_EQ(after_sleep.question.idle_since, kStart + 40min);
    EXPECT_EQ(after_sleep.question.came_back, kStart + 1h + 40min);
    EXPECT_TRUE(after_sleep.question.slept);
    // A count of one hour would put the last input at minute 40, before the resume. Taken as it
    // stands, it would raise a second question about the time already asked about.
    EXPECT_EQ(watch.poll().kind, features::idle::Update::Kind::none) << "nothing reaches back behind the resume";
    // Ending needs a single action, dated when the sleep began, so the hour asleep is not counted
    // as work.
    EXPECT_EQ(watch.answer(features::idle::Answer::end),
              (std::vector<features::idle::Action>{{3, "out", kStart + 40min}}));
}

}  // namespace
}  // namespace tarnwick::platform::idle
