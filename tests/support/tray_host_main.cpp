// tarnwick-test-tray-host: a desktop panel on the session bus for the end-to-end tests and the bench, which
// have no D-Bus of their own: the fake StatusNotifierWatcher with its host, and the shell's reading of the item
// registered last (a window started again registers anew), asked for on standard input one line at a time:
//
//   labels          -> ["仕事: 開始","-","ウィンドウを表示","終了"]   (the menu as a person sees it; [] before any item)
//   click LABEL     -> ok                                           (presses the item of that label)
//
// "READY" once the watcher owns its name. Ends at the end of its input.
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_status_notifier_watcher.hpp"
#include "support/tray_shell.hpp"

namespace {

using namespace tarnwick;

struct Host {
    test::FakeStatusNotifierWatcher watcher;
    std::optional<test::Shell> shell;
    std::string service;  // the item the shell reads
    std::string pending;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

    void answer(const std::string& line) {
        if (const auto items = watcher.items(); !items.empty() && items.back().service != service) {
            service = items.back().service;
            shell.emplace(items.back());
        }
        std::string reply;
        if (line == "labels") {
            reply = nlohmann::json(shell ? shell->labels() : std::vector<std::string>{}).dump();
        } else if (line.starts_with("click ") && shell) {
            shell->click(line.substr(6));
            reply = "ok";
        } else {
            reply = "error: " + line;
        }
        std::printf("%s\n", reply.c_str());
        std::fflush(stdout);
    }
};

gboolean on_input(gint fd, GIOCondition, gpointer data) {
    auto* host = static_cast<Host*>(data);
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
        g_main_loop_quit(host->loop);
        return G_SOURCE_REMOVE;
    }
    host->pending.append(buf, static_cast<std::size_t>(n));
    for (auto eol = host->pending.find('\n'); eol != std::string::npos; eol = host->pending.find('\n')) {
        const std::string line = host->pending.substr(0, eol);
        host->pending.erase(0, eol + 1);
        host->answer(line);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    Host host;
    std::printf("READY\n");
    std::fflush(stdout);
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, &host);
    g_main_loop_run(host.loop);
    g_main_loop_unref(host.loop);
    return 0;
}
