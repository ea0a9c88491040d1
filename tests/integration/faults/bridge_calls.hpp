#pragma once
// What the fault tables share: the request limit they give the program, one command through a fresh
// tarnwick-bridge process, timed, and the bytes of every file under the program's home.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/process.hpp"

namespace tarnwick::test::faults {

using namespace std::chrono_literals;

// The request limit given to the program, and how long starting and ending a bridge process may add.
inline constexpr auto kLimit = 1000ms;
inline constexpr auto kSlack = 4000ms;

struct BridgeRun {
    std::string out;  // the answer line, and any event lines before it
    std::string err;
    std::chrono::milliseconds took;
};

// Runs `cmd` with `args` through a new tarnwick-bridge whose home is `home`, its request limit set to kLimit
// (before `env`, which may change it).
inline BridgeRun run_bridge(const std::filesystem::path& home, std::map<std::string, std::optional<std::string>> env,
                            const std::string& cmd, const nlohmann::ordered_json& args) {
    env.try_emplace("TARNWICK_HTTP_TIMEOUT_MS", std::to_string(kLimit.count()));
    env["HOME"] = home.string();
    const auto start = std::chrono::steady_clock::now();
    auto r = run_process(build_path("tarnwick-bridge"),
                         {.args = {}, .env = std::move(env),
                          .input = nlohmann::ordered_json({{"id", 1}, {"cmd", cmd}, {"args", args}}).dump() + "\n",
                          .cwd = home});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return {std::move(r.out), std::move(r.err), took};
}

// Every regular file under `root`, by path, with its bytes.
inline std::map<std::filesystem::path, std::string> files_under(const std::filesystem::path& root) {
    std::map<std::filesystem::path, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ostringstream bytes;
        bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        out[entry.path()] = bytes.str();
    }
    return out;
}

// `fill("a: {}", "b")` is "a: b" (only the first "{}" is filled; without one, the text as it is).
inline std::string fill(const std::string& shown, const std::string& text) {
    auto at = shown.find("{}");
    if (at == std::string::npos) return shown;
    std::string out = shown;
    out.replace(at, 2, text);
    return out;
}

}  // namespace tarnwick::test::faults
