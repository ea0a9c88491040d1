#include "support/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <glib-unix.h>
#include <glib.h>

#include "support/bus_peer.hpp"

extern char** environ;

namespace tarnwick::test {

// One of the child's output pipes, drained into its string whenever the main context finds it readable.
struct Child::Stream {
    int fd = -1;
    std::string* into = nullptr;
    guint source = 0;

    void close() {
        if (source) g_source_remove(source);
        source = 0;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

namespace {

gboolean drain(gint fd, GIOCondition, gpointer data) {
    auto* s = static_cast<Child::Stream*>(data);
    char buf[8192];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        s->into->append(buf, static_cast<std::size_t>(n));
        return G_SOURCE_CONTINUE;
    }
    // End of the stream (the child and whatever inherited the pipe have closed it) or a failed read.
    s->source = 0;
    ::close(s->fd);
    s->fd = -1;
    return G_SOURCE_REMOVE;
}

}  // namespace

Child::Child(const std::filesystem::path& program, std::vector<std::string> args,
             const std::map<std::string, std::optional<std::string>>& env) {
    // argv and envp are built before forking: nothing but async-signal-safe calls after it.
    std::vector<std::string> arg_store{program.string()};
    arg_store.insert(arg_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        if (auto eq = kv.find('='); eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> env_store;
    for (const auto& [k, v] : vars) env_store.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0) _exit(126);
        dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    for (auto [fd, into] : {std::pair{out_pipe[0], &out_}, std::pair{err_pipe[0], &err_}}) {
        auto* s = new Stream{fd, into, 0};
        s->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), drain, s);
        streams_.push_back(s);
    }
    // GLib reaps it and says so on the main context, which wakes whoever spins there.
    watch_ = g_child_watch_add(
        pid_,
        [](GPid, gint status, gpointer self) {
            auto* c = static_cast<Child*>(self);
            c->watch_ = 0;
            c->status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        },
        this);
}

Child::~Child() {
    terminate();
    if (watch_) g_source_remove(watch_);
    for (auto* s : streams_) {
        s->close();
        delete s;
    }
}

bool Child::running() {
    spin_ready();
    return !status_;
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
    spin_until([&] { return status_.has_value(); }, limit);
    // What it wrote just before it ended may still be in the pipes.
    spin_ready();
    return status_;
}

void Child::terminate() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (wait(std::chrono::seconds(10))) return;
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
}

}  // namespace tarnwick::test
