#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "bridge/registry.hpp"
#include "bridge/task_runner.hpp"
#include "hosts/stdio/stdio_host.hpp"

namespace tarnwick::bridge {
namespace {

struct ConvertCase {
    std::string name;
    std::vector<ArgSpec> specs;
    Json raw;
    std::string expected;  // converted arguments as JSON, or the full error text
    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertArgs : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertArgs, ConvertsOrExplains) {
    const auto& c = GetParam();
    auto got = convert_args("cmd", c.specs, c.raw);
    EXPECT_EQ(got ? got->values().dump() : got.error(), c.expected);
}

const std::vector<ArgSpec> kRecord = {{"action", ArgType::string}, {"categoryId", ArgType::i64},
                                      {"memo", ArgType::string, true}, {"value", ArgType::number, true}};

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertArgs,
    testing::Values(
        ConvertCase{"missing_key", kRecord, {{"action", "in"}},
                    "invalid args `categoryId` for command `cmd`: command cmd missing required key categoryId"},
        ConvertCase{"required_null", kRecord, {{"action", "in"}, {"categoryId", nullptr}},
                    "invalid args `categoryId` for command `cmd`: invalid type: null, expected i64"},
        ConvertCase{"string_for_integer", kRecord, {{"action", "in"}, {"categoryId", "7"}},
                    "invalid args `categoryId` for command `cmd`: invalid type: string \"7\", expected i64"},
        ConvertCase{"float_for_integer", kRecord, {{"action", "in"}, {"categoryId", 1.5}},
                    "invalid args `categoryId` for command `cmd`: invalid type: floating point `1.5`, expected i64"},
        ConvertCase{"integer_for_string", kRecord, {{"action", 3}, {"categoryId", 1}},
                    "invalid args `action` for command `cmd`: invalid type: integer `3`, expected a string"},
        ConvertCase{"optionals_absent_or_null_dropped", kRecord,
                    {{"action", "in"}, {"categoryId", 1}, {"memo", nullptr}, {"extra", true}},
                    R"({"action":"in","categoryId":1})"},
        ConvertCase{"integer_accepted_as_number", kRecord, {{"action", "log"}, {"categoryId", 2}, {"value", 3}},
                    R"({"action":"log","categoryId":2,"value":3.0})"},
        ConvertCase{"args_not_an_object", kRecord, Json::array(),
                    "invalid args `action` for command `cmd`: command cmd missing required key action"},
        ConvertCase{"i32_upper_bound", {{"n", ArgType::i32}}, {{"n", 2147483647}}, R"({"n":2147483647})"},
        ConvertCase{"i32_overflow", {{"n", ArgType::i32}}, {{"n", 2147483648LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `2147483648`, expected i32"},
        ConvertCase{"i32_underflow", {{"n", ArgType::i32}}, {{"n", -2147483649LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `-2147483649`, expected i32"},
        ConvertCase{"u64_beyond_i64", {{"n", ArgType::i64}}, {{"n", 18446744073709551615ULL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `18446744073709551615`, expected i64"},
        ConvertCase{"u16_negative", {{"s", ArgType::u16, true}}, {{"s", -1}},
                    "invalid args `s` for command `cmd`: invalid value: integer `-1`, expected u16"},
        ConvertCase{"object_wanted", {{"config", ArgType::object}}, {{"config", "x"}},
                    "invalid args `config` for command `cmd`: invalid type: string \"x\", expected a map"},
        ConvertCase{"bool_wanted", {{"b", ArgType::boolean}}, {{"b", 0}},
                    "invalid args `b` for command `cmd`: invalid type: integer `0`, expected a boolean"}),
    [](const auto& p) { return p.param.name; });

TEST(StdioHost, SlowCallDoesNotDelayAFastOneAndEndOfInputWaitsForBoth) {
    // The host's output goes through a pipe that a reader follows line by line. The slow command returns only
    // once the fast one's answer has come out of the host; served one after the other, it would time out.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* host_out = fdopen(fds[1], "w");
    std::promise<void> fast_seen;
    auto fast_done = fast_seen.get_future().share();
    std::vector<std::string> lines;
    std::thread reader([&] {
        std::FILE* in = fdopen(fds[0], "r");
        char buf[256];
        while (std::fgets(buf, sizeof buf, in)) {
            lines.emplace_back(buf);
            if (lines.back().starts_with(R"({"id":2,)")) fast_seen.set_value();
        }
        std::fclose(in);
    });

    Registry registry;
    registry.add({"slow", {}, [fast_done](const Args&, platform::Context&) -> Result {
                      bool ok = fast_done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
                      return Json(ok ? "slow after fast" : "fast was held up");
                  }});
    registry.add({"fast", {}, [](const Args&, platform::Context&) -> Result { return Json("fast"); }});
    platform::MapEnv env;
    platform::SystemClock clock;
    hosts::stdio::ProtocolWriter writer(host_out);
    platform::Context ctx{env, clock, writer, {}};
    std::istringstream input(R"({"id":1,"cmd":"slow","args":{}})" "\n" R"({"id":2,"cmd":"fast"})" "\n");

    hosts::stdio::serve(input, writer, registry, ctx);  // returns at end of input, once both calls have answered
    std::fclose(host_out);
    reader.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"id\":2,\"ok\":\"fast\"}\n", "{\"id\":1,\"ok\":\"slow after fast\"}\n"}));
}

}  // namespace
}  // namespace tarnwick::bridge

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

}  // namespace
}  // namespace tarnwick::bridge

namespace tarnwick::bridge {
namespace {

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
    registry.add({"ping", {}, [](const Args&, platform::Context&) -> Result { return Json("pong"); }});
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
