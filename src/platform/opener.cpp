/*
 * Starts an outside program on a URL, handing the URL over as an argument rather than as shell
 * text. open_url checks the scheme, builds the command from BROWSER or the default, spawns it with
 * redirected input and output, and leaves a detached thread to collect the exit status. Success
 * means that the child was started, not that the page opened.
 */
#include "platform/opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace tarnwick::platform {

namespace {

bool has_scheme(std::string_view url, std::initializer_list<std::string_view> schemes) {
    for (std::string_view scheme : schemes) {
        if (url.size() >= scheme.size()) {
            bool same = true;
            for (size_t i = 0; i < scheme.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) same = false;
            if (same) return true;
        }
    }
    return false;
}

}  // namespace

bool is_external_scheme(std::string_view url) { return has_scheme(url, {"http://", "https://", "mailto:", "tel:"}); }

bool is_web_url(std::string_view url) { return has_scheme(url, {"http://", "https://"}); }

std::vector<std::string> opener_command(const Env& env, std::string_view url) {
    std::vector<std::string> argv;
    if (auto browser = env.get("BROWSER"); browser && !browser->empty()) {
        // Takes the text before the first colon, or all of it when there is none: "cmd --tab
        // %s:other" becomes "cmd", "--tab" and the URL. Words are split before the URL goes in, so
        // a blank in the URL cannot break it into two arguments.
        std::string first = browser->substr(0, browser->find(':'));
        std::istringstream words(first);
        bool placed = false;
        for (std::string w; words >> w;) {
            if (auto at = w.find("%s"); at != std::string::npos) {
                w.replace(at, 2, url);
                placed = true;
            }
            argv.push_back(std::move(w));
        }
        // A first entry without words, as in ":other", falls through to xdg-open; later entries
        // are not tried.
        if (!argv.empty()) {
            if (!placed) argv.emplace_back(url);
            return argv;
        }
    }
    return {"xdg-open", std::string(url)};
}

std::expected<void, std::string> open_url(const Env& env, std::string_view url) {
    if (!is_external_scheme(url)) return std::unexpected(fmt::format("この URL は開けません: {}", url));
    auto args = opener_command(env, url);
    std::vector<char*> argv;
    // These pointers refer into args, which must stay alive and unchanged until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The opened program reads nothing of ours and writes only where our diagnostics go: in the stdio host
    // standard input and output carry the protocol, which a browser must never read from or write into.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    // Searches PATH when the command has no slash. The error number is the return value, so errno
    // is not consulted.
    int rc = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) return std::unexpected(fmt::format("ブラウザを起動できませんでした: {}", std::strerror(rc)));
    // Reap the child without making the caller wait for the browser.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return {};
}

}  // namespace tarnwick::platform
