/*
 * Starts a child process with its three standard streams on pipes, feeds it the given input and
 * collects both outputs until they close, then reaps it and turns its status into one number. The
 * arguments and environment are prepared before the fork, and a single poll loop then serves all
 * pipes. The call blocks until the child is done and sets no time limit. The other function finds
 * programs in the build directory.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tarnwick::test {

std::filesystem::path build_path(const std::string& name) {
    // ctest names the build directory; run by hand, the test executables sit in it themselves.
    const char* dir = std::getenv("TARNWICK_BUILD_DIR");
    return (dir ? std::filesystem::path(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path()) / name;
}

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options) {
    signal(SIGPIPE, SIG_IGN);  // a child that exits before reading its input must not kill the test
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    // Build argv and envp before forking: nothing but async-signal-safe calls after fork.
    std::vector<std::string> arg_store{program.string()};
    arg_store.insert(arg_store.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    // These pointers refer into `arg_store`, which must not change from here on; the same holds
    // for `envp` and `env_store`.
    for (auto& a : arg_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A map gives each variable one value, so an entry in options.env replaces the inherited one
    // instead of standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : options.env) {
        if (v) vars[k] = *v;
        else vars.erase(k);
    }
    std::vector<std::string> env_store;
    for (const auto& [k, v] : vars) env_store.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = options.cwd ? options.cwd->string() : std::string();

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child reports its own failures by exit code: 126 when the directory cannot be
        // entered, 127 when the program cannot be executed.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends. While it held a write end open, the
    // reads below would not see the end of the output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProcessResult result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    // With nothing to send, the pipe is closed at once so that a child reading its input sees the
    // end of it.
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // Runs until both outputs are closed, not until the child exits, so a grandchild that
    // inherited them keeps it going.
    while (out_open || err_open) {
        pollfd fds[3];
        nfds_t n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) { out_i = static_cast<int>(n); fds[n++] = {out_pipe[0], POLLIN, 0}; }
        if (err_open) { err_i = static_cast<int>(n); fds[n++] = {err_pipe[0], POLLIN, 0}; }
        if (in_fd >= 0) { in_i = static_cast<int>(n); fds[n++] = {in_fd, POLLOUT, 0}; }
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto drain = [&](int idx, int fd, std::string& into, bool& open) {
            // A hangup still leads to a read, because data may be left in the pipe; the stream
            // counts as closed when a read returns nothing.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) into.append(buf, static_cast<size_t>(r));
            else open = false;
        };
        drain(out_i, out_pipe[0], result.out, out_open);
        drain(err_i, err_pipe[0], result.err, err_open);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            if (w <= 0 || written == options.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status is kept as it is and a signal becomes negative: a child killed by SIGKILL
    // gives -9.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

}  // namespace tarnwick::test
