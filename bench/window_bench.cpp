// The app's window, bridge and task-per-call dispatch under the same load as the WebKit baseline: one
// 1920x1080 window, a page from the app's scheme, and a loop of empty commands through the real bridge.
// Prints ready_ms, roundtrip_ms and pss_kb like the baseline so the two can be compared in one run.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands.hpp"
#include "platform/assets.hpp"
#include "hosts/window/window_host.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

// The page and its script: the window's content policy runs no inline script.
const std::string kPage = R"(<!doctype html><html><head><meta charset=utf-8><title>bench</title></head>
<body><h1>ターンウィック</h1><script src="/bench.js"></script></body></html>)";

std::string script(int round_trips) {
    return fmt::format(R"(const send = (cmd, args = {{}}) => window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({{cmd, args}}));
addEventListener('load', () => requestAnimationFrame(async () => {{
  await send('bench_ready');
  const n = {}, t = performance.now();
  for (let i = 0; i < n; i++) await send('bench_echo');
  await send('bench_done', {{ms: (performance.now() - t) / n}});
}}));
)",
                       round_trips);
}

struct Packed {
    std::vector<unsigned char> data;
    std::size_t raw;
};

Packed pack(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<unsigned char> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    out.resize(size);
    return Packed{std::move(out), text.size()};
}

const Packed& packed_page() {
    static const Packed p = pack(kPage);
    return p;
}

const Packed& packed_script() {
    static const Packed p = [] {
        const char* n = std::getenv("BENCH_ROUND_TRIPS");
        return pack(script(n ? std::atoi(n) : 2000));
    }();
    return p;
}

long pss_kb(int pid) {
    std::ifstream f(fmt::format("/proc/{}/smaps_rollup", pid));
    long total = 0;
    for (std::string line; std::getline(f, line);)
        if (line.starts_with("Pss:")) total += std::atol(line.c_str() + 4);
    return total;
}

// This process and its direct children (WebKit's web and network processes).
long pss_tree_kb() {
    int self = getpid();
    long total = pss_kb(self);
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        int pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::ifstream stat(e.path() / "stat");
        std::string comm;
        char state;
        int ppid = 0, p = 0;
        stat >> p >> comm >> state >> ppid;
        if (ppid == self) total += pss_kb(pid);
    }
    return total;
}

double ms_since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count(); }

// The bench page stands in for the UI build.
std::span<const tarnwick::platform::Asset> bench_assets() {
    using tarnwick::platform::Asset;
    static const Asset table[] = {
        {"/index.html", packed_page().data.data(), packed_page().data.size(), packed_page().raw},
        {"/bench.js", packed_script().data.data(), packed_script().data.size(), packed_script().raw},
    };
    return table;
}

// The page's measured round trip.
struct DoneArgs {
    double ms = 0;
};
constexpr auto describe(tarnwick::json::Of<DoneArgs>) {
    return tarnwick::json::record<DoneArgs>("DoneArgs", tarnwick::json::Absent::left_out,
                                            tarnwick::json::field("ms", &DoneArgs::ms));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick;
    static platform::ProcessEnv env;
    static platform::SystemClock clock;
    static bridge::Registry registry = app::build_registry();
    registry.add(bridge::command("bench_ready", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<std::nullptr_t> {
        std::printf("ready_ms %.1f\n", ms_since_start());
        return nullptr;
    }));
    registry.add(bridge::command("bench_echo", [](const bridge::NoArgs&, platform::Context&) -> bridge::Answer<std::nullptr_t> {
        return nullptr;
    }));
    registry.add(bridge::command("bench_done", [](const DoneArgs& args, platform::Context&) -> bridge::Answer<std::nullptr_t> {
        std::printf("roundtrip_ms %.4f\npss_kb %ld\n", args.ms, pss_tree_kb());
        std::fflush(stdout);
        std::_Exit(0);
    }));
    static hosts::window::WindowHost host({"main", "ターンウィック", 1920, 1080, bench_assets()},
                                          hosts::window::standard_plugins(), registry);
    static platform::Context ctx{env, clock, host, {}};
    return host.run(ctx, nullptr, argc, argv);
}
