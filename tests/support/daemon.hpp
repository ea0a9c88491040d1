#pragma once
// A long-running helper program for a test (a D-Bus daemon, an X server): started with descriptor 3 as a
// pipe on which it says it is ready with one line (dbus-daemon --print-address=3, Xvfb -displayfd 3), ended
// with SIGTERM when the Daemon goes, and with the test process if that dies first.
//
//   test::Daemon bus("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=3"});
//   bus.ready_line();  // "unix:path=/tmp/...,guid=..."
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tarnwick::test {

class Daemon {
public:
    // Starts the program and waits, at most `limit`, for its ready line; throws when none comes.
    Daemon(const std::filesystem::path& program, std::vector<std::string> args,
           std::chrono::seconds limit = std::chrono::seconds(30));
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    const std::string& ready_line() const { return ready_; }
    // Its standard output and error so far.
    std::string log() const;
    // SIGTERM, then waits for it to end.
    void stop();

private:
    TempDir temp_;
    pid_t pid_ = -1;
    std::string ready_;
};

}  // namespace tarnwick::test
