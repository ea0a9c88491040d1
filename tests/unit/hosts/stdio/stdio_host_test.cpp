// The stdio host under a stream of requests cut anywhere, with answers and events written at once from many
// workers. Run under ThreadSanitizer too (scripts/test.sh), where a race between the reader and the workers
// is reported whether or not it garbles anything this time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hosts/stdio/stdio_host.hpp"

namespace tarnwick::hosts::stdio {
namespace {

TEST(StdioHostStream, EveryRequestOfAStreamCutAnywhereIsAnsweredOnceAndWhole) {
    constexpr int kRequests = 5000;
    bridge::Registry registry;
    registry.add(bridge::command("fast", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<std::string> {
        return "fast";
    }));
    registry.add(bridge::command("tell", [](const bridge::NoArgs&, platform::Context& ctx) -> bridge::Answer<std::nullptr_t> {
        ctx.events.emit("told", Json{{"by", "tell"}});
        return nullptr;
    }));
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    ProtocolWriter writer(output);
    platform::MapEnv env;
    platform::SystemClock clock;
    platform::Context ctx{env, clock, writer, {}};

    std::string input;
    for (int id = 1; id <= kRequests; ++id)
        input += fmt::format(R"({{"id":{},"cmd":"{}"}})" "\n", id, id % 3 == 0 ? "tell" : "fast");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread sender([&] {
        // Pieces of 1 to 97 bytes: requests arrive whole, split, and several at once.
        for (std::size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece % 97 + 13) {
            const auto n = std::min(piece, input.size() - at);
            if (write(fds[1], input.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(fds[1]);
    });
    serve(fds[0], writer, registry, ctx);
    sender.join();
    close(fds[0]);

    std::rewind(output);
    std::string all;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, output)) > 0;) all.append(buf, n);
    std::fclose(output);
    std::map<long, int> answered;
    int events = 0;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        auto message = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        ASSERT_FALSE(message.is_discarded()) << line;
        if (message.contains("event")) {
            EXPECT_EQ(line, R"({"event":"told","payload":{"by":"tell"}})");
            ++events;
            continue;
        }
        const long id = message.value("id", 0L);
        EXPECT_EQ(message, id % 3 == 0 ? nlohmann::json({{"id", id}, {"ok", nullptr}})
                                       : nlohmann::json({{"id", id}, {"ok", "fast"}}))
            << line;
        ++answered[id];
    }
    EXPECT_EQ(answered.size(), std::size_t(kRequests));
    for (const auto& [id, times] : answered) EXPECT_EQ(times, 1) << "request " << id;
    EXPECT_EQ(events, kRequests / 3);
}

}  // namespace
}  // namespace tarnwick::hosts::stdio

namespace tarnwick::hosts::stdio {
namespace {

using bridge::Answer;
using bridge::command;
using bridge::NoArgs;
using bridge::Registry;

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

}  // namespace
}  // namespace tarnwick::hosts::stdio
