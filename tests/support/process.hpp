#pragma once
// Runs a program to completion with a given environment and standard input, capturing both outputs.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ProcessResult {
    int exit_code = -1;  // -signal when killed by a signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> args = {};
    // Variables to set over the inherited environment; a nullopt value removes the variable.
    std::map<std::string, std::optional<std::string>> env = {};
    std::string input = {};
    std::optional<std::filesystem::path> cwd = {};
};

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options);

// build/<name>, from TARNWICK_BUILD_DIR (set by ctest).
std::filesystem::path build_path(const std::string& name);

}  // namespace tarnwick::test
