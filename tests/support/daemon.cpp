/*
 * Starts a program with fork and exec, then blocks in the constructor until a full line arrives on
 * the pipe the child holds as descriptor 3. Standard output and error go to a file in the object's
 * temporary directory, which log() rereads on request and which supplies the text of the exception
 * when no line comes. stop() ends and reaps the child, and serves the destructor and the failed
 * start alike.
 */
#include "support/daemon.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick::test {

Daemon::Daemon(const std::filesystem::path& program, std::vector<std::string> args, std::chrono::seconds limit) {
    std::vector<std::string> store{program.string()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log_file = (temp_.path() / "log").string();

    // Both descriptors above the ones the child is given (0 to 3), so that setting those up clobbers neither.
    auto high = [](int fd) {
        // Takes the lowest free descriptor from 10 up. Had the pipe's write end been 3 already,
        // dup2(3, 3) would change nothing and leave close-on-exec set, so the program would start
        // without its ready pipe. A failed open passes through as -1 and is caught below.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        close(fd);
        return moved;
    };
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ready[0] = high(ready[0]);
    ready[1] = high(ready[1]);
    int log_fd = high(::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (ready[0] < 0 || ready[1] < 0 || log_fd < 0) throw std::runtime_error("cannot open " + log_file);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died between fork and prctl, in which case no death signal would
        // come; a changed parent pid reveals it.
        if (getppid() != parent) _exit(1);
        dup2(ready[1], 3);  // dup2 clears close-on-exec on the copy
        dup2(log_fd, 1);
        dup2(log_fd, 2);
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, a child that died early would never show as end of file
    // on the read end.
    close(ready[1]);
    close(log_fd);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string got;
    while (got.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{ready[0], POLLIN, 0};
        // Time left is measured against one deadline, so a line arriving in pieces does not extend
        // it: 12 s into a 30 s limit, poll gets 18000 ms. Once it is used up, n is 0 and the wait
        // ends as at end of file.
        const int n = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n < 0 && errno == EINTR) continue;
        char buf[512];
        const ssize_t r = n > 0 ? read(ready[0], buf, sizeof buf) : 0;
        if (r <= 0) {
            close(ready[0]);
            const std::string output = log();
            // The destructor does not run for an object whose constructor throws, so the child is
            // ended here.
            stop();
            throw std::runtime_error(program.string() + " did not say it was ready; its output:\n" + output);
        }
        got.append(buf, static_cast<std::size_t>(r));
    }
    close(ready[0]);
    ready_ = got.substr(0, got.find('\n'));
}

Daemon::~Daemon() { stop(); }

std::string Daemon::log() const {
    std::ifstream in(temp_.path() / "log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Daemon::stop() {
    // Makes a second stop() harmless, and keeps -1 away from kill, which would take it as every
    // process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace tarnwick::test
