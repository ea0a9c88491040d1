#pragma once
// A program of the test's running beside it: started with its own environment, its standard output and error
// read as they come and its end seen through GLib's child watch, all on the default main context, so that
// waiting for it (bus_peer.hpp's spin_until) wakes as soon as it writes or ends while the fakes the test process
// serves on the private bus keep answering it meanwhile. Ended with SIGTERM (then SIGKILL) when the Child goes.
//
//   test::Child app(test::build_path("tarnwick"), {"--hidden"}, env);
//   ASSERT_TRUE(test::spin_until([&] { return app.output().find("…") != std::string::npos; }));
//   auto status = app.wait();   // the exit status, or -signal
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

class Child {
public:
    // `env` is set over the test's own environment; a nullopt value removes the variable.
    Child(const std::filesystem::path& program, std::vector<std::string> args,
          const std::map<std::string, std::optional<std::string>>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Runs what is ready on the main context, then says whether it still runs.
    bool running();
    // Waits (running the main context) for it to end, at most `limit`: its exit status, -signal when killed, or
    // nothing when it still runs.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    // Standard output, then standard error.
    std::string output() const { return out_ + err_; }
    void terminate();

    struct Stream;  // one output pipe being read (child.cpp)

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    unsigned watch_ = 0;
    std::string out_;
    std::string err_;
    std::vector<Stream*> streams_;
};

}  // namespace tarnwick::test
