// The stdio host under a stream of requests cut anywhere, with answers and events written at once from many
// workers. Run under ThreadSanitizer too (scripts/test.sh), where a race between the reader and the workers
// is reported whether or not it garbles anything this time.
#include <unistd.h>

#include <cstdio>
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
