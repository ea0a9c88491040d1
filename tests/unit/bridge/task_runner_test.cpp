// The task runner: every call on a worker of its own, up to a cap, and an answer even when no worker starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "bridge/registry.hpp"
#include "bridge/task_runner.hpp"

namespace tarnwick::bridge {
namespace {

TEST(TaskRunner, EveryTaskRunsAtOnceHoweverManyWait) {
    // Each task waits until all of them have started: with any cap on concurrent tasks this times out.
    constexpr int kTasks = 24;
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    std::atomic<int> all_met{0};
    {
        TaskRunner tasks;
        for (int round = 0; round < 2; ++round) {  // the second round reuses the warm workers
            started = 0;
            for (int i = 0; i < kTasks; ++i) {
                tasks.spawn([&] {
                    std::unique_lock lock(m);
                    ++started;
                    cv.notify_all();
                    if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started >= kTasks; })) ++all_met;
                });
            }
            tasks.wait_idle();
        }
    }
    EXPECT_EQ(all_met.load(), 2 * kTasks);
}

// Past the cap, tasks queue for the next free worker instead of each starting a thread: a flood of calls
// waiting on a silent peer must not exhaust memory. Every queued task still runs.
TEST(TaskRunner, NeverRunsMoreWorkersThanItsCapAndQueuesTheRest) {
    constexpr std::size_t kCap = 4;
    constexpr int kTasks = 40;
    std::mutex m;
    std::condition_variable cv;
    int running = 0, most = 0, done = 0;
    bool release = false;
    {
        TaskRunner tasks(kCap);
        for (int i = 0; i < kTasks; ++i) {
            ASSERT_TRUE(tasks.spawn([&] {
                std::unique_lock lock(m);
                most = std::max(most, ++running);
                cv.notify_all();
                cv.wait(lock, [&] { return release; });
                --running;
                ++done;
            }));
        }
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return running == int(kCap); }));
            release = true;
            cv.notify_all();
        }
        tasks.wait_idle();
    }
    EXPECT_EQ(most, int(kCap));
    EXPECT_EQ(done, kTasks);
}

// When no thread can be started the caller gets an answer, not an aborted process.
TEST(TaskRunner, ACallWhoseWorkerCannotStartIsAnsweredWithAnError) {
    TaskRunner tasks(TaskRunner::kMaxWorkers, [](std::function<void()>) { return false; });
    Registry registry;
    registry.add(command("ping", [](const NoArgs&, platform::Context&) -> Answer<std::string> { return "pong"; }));
    platform::MapEnv env;
    platform::SystemClock clock;
    struct : platform::EventSink {
        void emit(std::string_view, const Json&) override {}
    } events;
    platform::Context ctx{env, clock, events, {}};
    std::optional<Result> answer;
    dispatch(registry, ctx, tasks, "ping", Json::object(), [&](Result r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error(), "内部エラー: no worker thread could be started");
    tasks.wait_idle();  // nothing was left counted as running
}

}  // namespace
}  // namespace tarnwick::bridge
