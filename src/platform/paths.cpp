/*
 * Finds the user's home directory, from the environment first and the user database second, and
 * builds the application support path below it.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tarnwick::platform {

std::optional<std::filesystem::path> find_home_dir(const Env& env) {
    if (auto home = env.get("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; the buffer is then 16384 bytes.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when no entry matches, so both are tested.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] != '\0')
        return std::filesystem::path(result->pw_dir);
    return std::nullopt;
}

std::filesystem::path home_dir(const Env& env) { return find_home_dir(env).value_or("."); }

std::filesystem::path app_support_dir(const Env& env) { return home_dir(env) / "Library" / "Application Support"; }

}  // namespace tarnwick::platform
