// A command the page calls runs on a worker and is answered on the main thread.
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "hosts/window/main_thread.hpp"
#include "hosts/window/script_bridge.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"

namespace tarnwick::hosts::window {
namespace {

struct NoEvents final : platform::EventSink {
    void emit(std::string_view, const Json&) override {}
};

// Ends the test program when a call has not been answered in time: a main thread that waits for a worker
// waiting for it never returns by itself.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock lock(m_);
              if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                  std::fprintf(stderr, "FAILED: %s\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The update prompt is such a command: its worker waits while the main thread shows the dialog. With a clock
// that never moves, as tests give commands, the main thread must still go back to its loop to show it.
TEST(ScriptBridge, ACommandThatWaitsForTheMainThreadIsAnsweredUnderAManualClock) {
    GMainContext* loop = g_main_context_default();
    ASSERT_TRUE(g_main_context_acquire(loop));  // this thread is the main thread
    bridge::Registry registry;
    registry.add(bridge::command("ask", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<bool> {
        return on_main_and_wait<bool>([] { return on_main_thread(); });
    }));
    platform::MapEnv env;
    const platform::ManualClock clock;
    NoEvents events;
    platform::Context ctx{env, clock, events, {}};
    bridge::TaskRunner tasks;
    std::optional<Json> answer;
    {
        Watchdog watchdog("the call waiting for the main thread was never answered");
        call_from_main(registry, ctx, tasks, "ask", Json::object(), [&](const Json& message) { answer = message; });
        while (!answer) g_main_context_iteration(loop, TRUE);
    }
    EXPECT_EQ(*answer, Json({{"ok", true}}));
    g_main_context_release(loop);
}

// Answers reach the main thread whether they come at once or late, and an unknown name is answered too.
TEST(ScriptBridge, EveryCallIsAnsweredOnTheMainThreadExactlyOnce) {
    GMainContext* loop = g_main_context_default();
    ASSERT_TRUE(g_main_context_acquire(loop));
    bridge::Registry registry;
    registry.add(bridge::command("quick", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<std::string> {
        return "quick";
    }));
    registry.add(bridge::command("slow", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return "slow";
    }));
    platform::MapEnv env;
    const platform::SystemClock clock;
    NoEvents events;
    platform::Context ctx{env, clock, events, {}};
    bridge::TaskRunner tasks;
    std::vector<Json> answers;
    int off_main = 0;
    {
        Watchdog watchdog("a call was never answered");
        for (const char* name : {"quick", "slow", "nope", "quick"})
            call_from_main(registry, ctx, tasks, name, Json::object(), [&](const Json& message) {
                if (!on_main_thread()) ++off_main;
                answers.push_back(message);
            });
        while (answers.size() < 4) g_main_context_iteration(loop, TRUE);
    }
    tasks.wait_idle();
    while (g_main_context_iteration(loop, FALSE)) {
    }
    EXPECT_EQ(off_main, 0);
    std::vector<std::string> texts;
    for (const auto& a : answers) texts.push_back(a.dump());
    std::ranges::sort(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{R"({"error":"Command nope not found"})", R"({"ok":"quick"})",
                                               R"({"ok":"quick"})", R"({"ok":"slow"})"}));
    g_main_context_release(loop);
}

}  // namespace
}  // namespace tarnwick::hosts::window
