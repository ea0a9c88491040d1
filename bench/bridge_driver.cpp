// Drives tarnwick-bridge the way curl drives its URLs: one request written, its answer read with a blocking
// read, the next request. A driver with an event loop of its own (Node's, for one) adds its own wake-ups and
// parsing to every round trip, which the curl baseline does not pay; this one adds a write and a read.
//   tarnwick-bridge-driver BRIDGE COMMAND COUNT ROUNDS
// Starts BRIDGE with this environment, sends COMMAND (no arguments) 20 times unmeasured, then ROUNDS rounds of
// COUNT sequential requests, and prints one line per round: "ms_per_command <value>". Exits non-zero on an
// error answer or when the bridge ends early. Not a test: nothing here fails on a number.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bridge-driver: %s\n", why.c_str());
    std::exit(1);
}

class Bridge {
public:
    explicit Bridge(const char* program) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) fail("cannot start the bridge");
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }

    ~Bridge() {
        close(in_);  // end of input: the bridge finishes and leaves
        waitpid(pid_, nullptr, 0);
        close(out_);
    }

    // Sends one request and reads lines until its answer; events on the way are skipped.
    void call(long id, const std::string& command) {
        const std::string line = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + command + "\",\"args\":{}}\n";
        for (size_t sent = 0; sent < line.size();) {
            const ssize_t n = write(in_, line.data() + sent, line.size() - sent);
            if (n <= 0) fail("the bridge stopped reading");
            sent += static_cast<size_t>(n);
        }
        // Answers are written with their members in name order: {"error":…,"id":…} or {"id":…,"ok":…}.
        const std::string answer = "{\"id\":" + std::to_string(id) + ",";
        for (;;) {
            const std::string got = next_line();
            if (got.starts_with(answer)) return;
            if (got.starts_with("{\"error\":")) fail(command + ": " + got);
        }
    }

private:
    std::string next_line() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[65536];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) fail("the bridge ended");
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: tarnwick-bridge-driver BRIDGE COMMAND COUNT ROUNDS");
    const std::string command = argv[2];
    const long count = std::atol(argv[3]), rounds = std::atol(argv[4]);
    if (count <= 0 || rounds <= 0) fail("COUNT and ROUNDS must be positive");

    Bridge bridge(argv[1]);
    long id = 0;
    for (int i = 0; i < 20; ++i) bridge.call(++id, command);  // warm: connection open, workers started
    for (long r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) bridge.call(++id, command);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf("ms_per_command %.4f\n", took.count() / static_cast<double>(count));
        std::fflush(stdout);
    }
    return 0;
}
