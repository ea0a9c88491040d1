#pragma once
// A Wayland compositor of the least kind, for the idle source: a seat and ext_idle_notifier_v1 on a socket in
// a runtime directory of its own, served by a thread of its own (libwayland-server). The test says when the
// seat goes idle and when input comes, as a compositor would after each notification's timeout.
//
//   test::FakeCompositor compositor;
//   env: WAYLAND_DISPLAY=compositor.socket_name(), XDG_RUNTIME_DIR=compositor.runtime_dir()
//   compositor.idle();   // "idled" to every live notification
//   compositor.input();  // "resumed" to every idled one
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::test {

class FakeCompositor {
public:
    struct Options {
        bool offer_notifier = true;  // false: a compositor without ext-idle-notify-v1
    };
    explicit FakeCompositor(Options options);
    FakeCompositor() : FakeCompositor(Options{}) {}
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    std::filesystem::path runtime_dir() const;
    static constexpr const char* kSocketName = "wayland-test";

    // The timeouts (milliseconds) of the notifications the clients hold, oldest first.
    std::vector<std::uint32_t> notifications();
    void idle();
    void input();
    // Ends every client's connection.
    void disconnect_clients();

    struct State;  // the compositor's objects, on its thread

private:
    void run(std::function<void(State&)> what);  // on the compositor's thread, waiting for it
    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::test
