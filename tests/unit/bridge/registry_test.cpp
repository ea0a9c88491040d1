#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "bridge/registry.hpp"
#include "bridge/typescript.hpp"
#include "bridge/task_runner.hpp"
#include "hosts/stdio/stdio_host.hpp"

namespace tarnwick::bridge {
namespace {

// Argument structs of every kind the bridge converts, each described as commands describe theirs.
struct RecordArgs {
    std::string action;
    std::int64_t category_id = 0;
    std::optional<std::string> memo;
    std::optional<double> value;
};
constexpr auto describe(json::Of<RecordArgs>) {
    using R = RecordArgs;
    return json::record<R>("RecordArgs", json::Absent::left_out, json::field("action", &R::action),
                           json::field("categoryId", &R::category_id), json::field("memo", &R::memo),
                           json::field("value", &R::value));
}

struct I32Args {
    std::int32_t n = 0;
};
constexpr auto describe(json::Of<I32Args>) {
    return json::record<I32Args>("I32Args", json::Absent::left_out, json::field("n", &I32Args::n));
}

struct I64Args {
    std::int64_t n = 0;
};
constexpr auto describe(json::Of<I64Args>) {
    return json::record<I64Args>("I64Args", json::Absent::left_out, json::field("n", &I64Args::n));
}

struct StatusArgs {
    std::optional<std::uint16_t> s;
};
constexpr auto describe(json::Of<StatusArgs>) {
    return json::record<StatusArgs>("StatusArgs", json::Absent::left_out, json::field("s", &StatusArgs::s));
}

struct Box {
    std::string name;
};
constexpr auto describe(json::Of<Box>) { return json::record<Box>("Box", json::Absent::left_out, json::field("name", &Box::name)); }

struct BoxArgs {
    Box config;
};
constexpr auto describe(json::Of<BoxArgs>) {
    return json::record<BoxArgs>("BoxArgs", json::Absent::left_out, json::field("config", &BoxArgs::config));
}

struct FlagArgs {
    bool b = false;
};
constexpr auto describe(json::Of<FlagArgs>) {
    return json::record<FlagArgs>("FlagArgs", json::Absent::left_out, json::field("b", &FlagArgs::b));
}

// The arguments of command "cmd" converted into A and written back as JSON, or the full error text.
template <typename A>
std::string converted(const Json& raw) {
    auto got = read_args<A>("cmd", raw);
    return got ? json::write(*got).dump() : got.error();
}

struct ConvertCase {
    std::string name;
    std::string (*convert)(const Json& raw);
    Json raw;
    std::string expected;  // converted arguments as JSON, or the full error text
    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertArgs : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertArgs, ConvertsOrExplains) {
    const auto& c = GetParam();
    EXPECT_EQ(c.convert(c.raw), c.expected);
}

const auto kRecord = converted<RecordArgs>;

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
        ConvertCase{"i32_upper_bound", converted<I32Args>, {{"n", 2147483647}}, R"({"n":2147483647})"},
        ConvertCase{"i32_overflow", converted<I32Args>, {{"n", 2147483648LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `2147483648`, expected i32"},
        ConvertCase{"i32_underflow", converted<I32Args>, {{"n", -2147483649LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `-2147483649`, expected i32"},
        ConvertCase{"u64_beyond_i64", converted<I64Args>, {{"n", 18446744073709551615ULL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `18446744073709551615`, expected i64"},
        ConvertCase{"u16_negative", converted<StatusArgs>, {{"s", -1}},
                    "invalid args `s` for command `cmd`: invalid value: integer `-1`, expected u16"},
        ConvertCase{"object_wanted", converted<BoxArgs>, {{"config", "x"}},
                    "invalid args `config` for command `cmd`: invalid type: string \"x\", expected a map"},
        ConvertCase{"record_read_strictly", converted<BoxArgs>, {{"config", {{"name", 1}}}},
                    "invalid args `config` for command `cmd`: invalid type: integer `1`, expected a string (field `name`)"},
        ConvertCase{"bool_wanted", converted<FlagArgs>, {{"b", 0}},
                    "invalid args `b` for command `cmd`: invalid type: integer `0`, expected a boolean"}),
    [](const auto& p) { return p.param.name; });

// The command list the UI type-checks against follows the same descriptions as the conversion.
struct Shown {
    std::optional<std::string> color;
    std::vector<Box> boxes;
};
constexpr auto describe(json::Of<Shown>) {
    return json::record<Shown>("Shown", json::Absent::null, json::field("color", &Shown::color),
                               json::field("boxes", &Shown::boxes));
}

TEST(CommandList, TypesFollowTheDescriptions) {
    Registry registry;
    registry.add(command("show", [](const RecordArgs&, platform::Context&) -> Answer<std::optional<Shown>> { return Shown{}; }));
    registry.add(command("none", [](const NoArgs&, platform::Context&) -> Answer<std::nullptr_t> { return nullptr; }));
    registry.add(command("box", [](const BoxArgs&, platform::Context&) -> Answer<bool> { return true; }));
    const auto list = typescript::command_list(registry);
    for (auto part : {"\nexport interface Box {\n  name: string;\n}\n\nexport interface Shown {\n  color: string | null;\n"
                      "  boxes: Box[];\n}\n",
                      "  show: { args: { action: string; categoryId: number; memo?: string | null; value?: number | null; }; "
                      "result: Shown | null };\n",
                      "  none: { args: Record<string, never>; result: null };\n",
                      "  box: { args: { config: Record<string, unknown>; }; result: boolean };\n"})
        EXPECT_NE(list.find(part), std::string::npos) << part << "\nin\n" << list;
}

// The host's output, followed line by line on a thread of its own through a pipe.
class HostOutput {
public:
    HostOutput() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        host_side_ = fdopen(fds[1], "w");
        reader_ = std::thread([this, in = fdopen(fds[0], "r")] {
            char buf[256];
            while (std::fgets(buf, sizeof buf, in)) {
                std::lock_guard lock(m_);
                lines_.emplace_back(buf);
                seen_.notify_all();
            }
            std::fclose(in);
        });
    }
    ~HostOutput() {
        if (reader_.joinable()) finish();
    }
    std::FILE* host_side() { return host_side_; }
    // Whether a line starting with `prefix` comes out within 20 s.
    bool wait_for(const std::string& prefix) {
        std::unique_lock lock(m_);
        return seen_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::ranges::any_of(lines_, [&](const std::string& l) { return l.starts_with(prefix); });
        });
    }
    // Every line, once the host has ended.
    std::vector<std::string> finish() {
        std::fclose(host_side_);
        reader_.join();
        return lines_;
    }

private:
    std::FILE* host_side_;
    std::mutex m_;
    std::condition_variable seen_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

// Where the requests come from: a pipe, which on Linux the waiting workers watch in the kernel, or a regular
// file, which cannot be watched, so that the workers take turns by a token instead.
enum class Input { pipe, file };

// A descriptor from which the host reads `text` and then the end of input.
int input_of(Input kind, const std::string& text) {
    if (kind == Input::pipe) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        if (write(fds[1], text.data(), text.size()) != ssize_t(text.size())) throw std::runtime_error("write");
        close(fds[1]);
        return fds[0];
    }
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    int fd = dup(fileno(file));  // the file lives on, unnamed, as long as a descriptor is open
    std::fclose(file);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

Answer<std::string> fast(const NoArgs&, platform::Context&) { return "fast"; }

class StdioHost : public testing::TestWithParam<Input> {
protected:
    platform::MapEnv env_;
    platform::SystemClock clock_;
};

TEST_P(StdioHost, SlowCallDoesNotDelayAFastOneAndEndOfInputWaitsForBoth) {
    // The slow command returns only once the fast one's answer has come out of the host; served one after
    // the other, it would time out. Through the pipe the fast request is sent only once the slow one runs,
    // so another worker must be reading by then; the file holds both from the start.
    const std::string slow = R"({"id":1,"cmd":"slow","args":{}})" "\n";
    const std::string fast_request = R"({"id":2,"cmd":"fast"})" "\n";
    HostOutput output;
    std::promise<void> slow_started;
    Registry registry;
    registry.add(command("slow", [&](const NoArgs&, platform::Context&) -> Answer<std::string> {
        slow_started.set_value();
        return output.wait_for(R"({"id":2,)") ? "slow after fast" : "fast was held up";
    }));
    registry.add(command("fast", fast));
    hosts::stdio::ProtocolWriter writer(output.host_side());
    platform::Context ctx{env_, clock_, writer, {}};
    int fds[2] = {-1, -1};
    std::thread sender;
    if (GetParam() == Input::pipe) {
        ASSERT_EQ(pipe(fds), 0);
        sender = std::thread([&] {
            (void)!write(fds[1], slow.data(), slow.size());
            slow_started.get_future().wait();
            (void)!write(fds[1], fast_request.data(), fast_request.size());
            close(fds[1]);
        });
    }
    int in = GetParam() == Input::pipe ? fds[0] : input_of(Input::file, slow + fast_request);

    hosts::stdio::serve(in, writer, registry, ctx);  // returns at end of input, once both calls have answered
    if (sender.joinable()) sender.join();
    close(in);
    EXPECT_EQ(output.finish(),
              (std::vector<std::string>{"{\"id\":2,\"ok\":\"fast\"}\n", "{\"id\":1,\"ok\":\"slow after fast\"}\n"}));
}

TEST_P(StdioHost, EveryRequestOfABurstReadAtOnceIsAnsweredOnce) {
    constexpr int kRequests = 200;
    std::string text;
    std::vector<std::string> expected;
    for (int id = 1; id <= kRequests; ++id) {
        text += fmt::format(R"({{"id":{},"cmd":"fast"}})" "\n", id);
        expected.push_back(fmt::format(R"({{"id":{},"ok":"fast"}})" "\n", id));
    }
    HostOutput output;
    Registry registry;
    registry.add(command("fast", fast));
    hosts::stdio::ProtocolWriter writer(output.host_side());
    platform::Context ctx{env_, clock_, writer, {}};
    int in = input_of(GetParam(), text);

    hosts::stdio::serve(in, writer, registry, ctx);
    close(in);
    auto lines = output.finish();
    std::ranges::sort(lines);
    std::ranges::sort(expected);
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StdioHost, testing::Values(Input::pipe, Input::file),
                         [](const auto& p) { return p.param == Input::pipe ? "pipe" : "file"; });

// A request split across two reads is put together again; blank lines are skipped; the last line counts
// without its line break. The last two arrive together and run at once, so their answers come in any order.
TEST(StdioHostInput, SplitLinesBlankLinesAndAnUnterminatedLastLine) {
    HostOutput output;
    Registry registry;
    registry.add(command("fast", fast));
    hosts::stdio::ProtocolWriter writer(output.host_side());
    platform::MapEnv env;
    platform::SystemClock clock;
    platform::Context ctx{env, clock, writer, {}};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread sender([&] {
        const std::string first = R"({"id":1,"cmd":"fast"})" "\n" R"({"id":2,"cm)";
        const std::string rest = R"(d":"fast"})" "\n\n  \r\n" R"({"id":3,"cmd":"fast"})";
        (void)!write(fds[1], first.data(), first.size());
        output.wait_for(R"({"id":1,)");  // the host has read the first piece
        (void)!write(fds[1], rest.data(), rest.size());
        close(fds[1]);
    });

    hosts::stdio::serve(fds[0], writer, registry, ctx);
    sender.join();
    close(fds[0]);
    auto lines = output.finish();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"id":1,"ok":"fast"})" "\n");  // answered before the rest was sent
    std::ranges::sort(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":1,"ok":"fast"})" "\n", R"({"id":2,"ok":"fast"})" "\n",
                                               R"({"id":3,"ok":"fast"})" "\n"}));
}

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
