// tarnwick-test-idle-host: GNOME's org.gnome.Mutter.IdleMonitor on the session bus for the end-to-end tests,
// which have no D-Bus of their own: the fake the integration tests use, its idle time set on standard input
// one line at a time:
//
//   idle MS    -> ok      (the last input was MS ago: GetIdletime answers MS now, and more as time passes)
//   calls      -> N       (how many GetIdletime calls it has answered)
//
// "READY" once the monitor owns its name. Ends at the end of its input.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "support/fake_dbus.hpp"

int main() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        std::fprintf(stderr, "tarnwick-test-idle-host: DBUS_SESSION_BUS_ADDRESS is not set\n");
        return 2;
    }
    try {
        tarnwick::test::FakeMutterIdleMonitor monitor(address);
        std::printf("READY\n");
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
            std::string reply;
            if (line.starts_with("idle ")) {
                try {
                    std::size_t used = 0;
                    const auto ms = std::stoull(line.substr(5), &used);
                    if (used != line.size() - 5) throw std::invalid_argument("trailing text");
                    monitor.set_last_input_ago(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
                    reply = "ok";
                } catch (const std::exception&) {
                    reply = "error: " + line;
                }
            } else if (line == "calls") {
                reply = std::to_string(monitor.calls());
            } else {
                reply = "error: " + line;
            }
            std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick-test-idle-host: %s\n", e.what());
        return 1;
    }
    return 0;
}
