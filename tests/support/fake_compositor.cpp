/*
 * Runs a small Wayland server on a thread of its own, offering a seat and, if asked, the idle
 * notifier. The test's thread reaches the server's state through run(), which queues a function,
 * wakes the event loop through an eventfd and waits until the function has run there. Idleness is
 * not measured: clients register notifications with a timeout, and idle() and input() decide when
 * they hear of it.
 */
#include "support/fake_compositor.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <wayland-server.h>

#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ext-idle-notify-v1-server-protocol.h"
#include "support/temp_dir.hpp"

namespace tarnwick::test {

struct FakeCompositor::State {
    TempDir dir;
    wl_display* display = nullptr;
    int wake = -1;
    std::thread thread;
    // Written and read on the compositor's thread once that runs, so it needs neither the mutex
    // nor an atomic.
    bool stopping = false;
    std::mutex mutex;  // guards `queue`
    std::vector<std::function<void()>> queue;

    struct Notification {
        wl_resource* resource;
        std::uint32_t timeout;
        bool idle = false;
    };
    std::vector<Notification> notifications;  // touched on the compositor's thread only
};

namespace {

using State = FakeCompositor::State;

// Destroying the resource also runs its destroy handler, if it was given one; for a notification
// that is notification_gone.
void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void ignore_seat_request(wl_client*, wl_resource*, uint32_t) {}
const struct wl_seat_interface kSeat = {&ignore_seat_request, &ignore_seat_request, &ignore_seat_request, &destroy_resource};

const struct ext_idle_notification_v1_interface kNotification = {&destroy_resource};

// Runs when the client destroys the notification and also when the client's connection ends, so
// the list keeps no pointer to a freed resource.
void notification_gone(wl_resource* resource) {
    auto* state = static_cast<State*>(wl_resource_get_user_data(resource));
    std::erase_if(state->notifications, [&](const State::Notification& n) { return n.resource == resource; });
}

void get_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout, wl_resource*) {
    auto* state = static_cast<State*>(wl_resource_get_user_data(notifier));
    wl_resource* r = wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
    wl_resource_set_implementation(r, &kNotification, state, &notification_gone);
    // The timeout is only recorded, for notifications() to report; no timer is started from it.
    // The seat argument is ignored.
    state->notifications.push_back({r, timeout});
}
const struct ext_idle_notifier_v1_interface kNotifier = {&destroy_resource, &get_idle_notification};

void bind_seat(wl_client* client, void* state, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kSeat, state, nullptr);
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
}

void bind_notifier(wl_client* client, void* state, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kNotifier, state, nullptr);
}

int on_wake(int fd, uint32_t, void* data) {
    auto* state = static_cast<State*>(data);
    std::uint64_t count = 0;
    // Reading resets the eventfd's counter. Left unread it would stay readable and the loop would
    // wake without end. Several writes may merge into one wake-up, which is why the whole queue is
    // taken below.
    [[maybe_unused]] auto r = read(fd, &count, sizeof count);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(state->mutex);
        work.swap(state->queue);
    }
    // Run after the lock is released, so other threads can queue more work meanwhile; that work
    // brings its own wake-up.
    for (auto& w : work) w();
    return 0;
}

}  // namespace

FakeCompositor::FakeCompositor(Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = wl_display_create();
    const std::string path = (s.dir.path() / kSocketName).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most one byte less than the field is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        throw std::runtime_error("cannot listen on " + path);
    if (wl_display_add_socket_fd(s.display, listener) != 0) throw std::runtime_error("wl_display_add_socket_fd failed");
    wl_global_create(s.display, &wl_seat_interface, 1, &s, &bind_seat);
    // Without this global, a client finds no idle notifier in the registry, as on a compositor
    // lacking the protocol.
    if (options.offer_notifier) wl_global_create(s.display, &ext_idle_notifier_v1_interface, 1, &s, &bind_notifier);
    s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wl_event_loop_add_fd(wl_display_get_event_loop(s.display), s.wake, WL_EVENT_READABLE, &on_wake, &s);
    s.thread = std::thread([&s] {
        wl_event_loop* loop = wl_display_get_event_loop(s.display);
        while (!s.stopping) {
            // Events sent while dispatching sit in the clients' buffers. They must be flushed
            // before the next dispatch, which blocks without a limit.
            wl_display_flush_clients(s.display);
            wl_event_loop_dispatch(loop, -1);
        }
    });
}

FakeCompositor::~FakeCompositor() {
    // Sent through the queue because the loop blocks in dispatch: the wake-up makes it return and
    // look at the flag again. After the join, this thread may use the display itself.
    run([](State& s) { s.stopping = true; });
    state_->thread.join();
    // Clients go before the display, and while the state still exists, since destroying their
    // notifications calls back into its list.
    wl_display_destroy_clients(state_->display);
    wl_display_destroy(state_->display);
    close(state_->wake);
}

std::filesystem::path FakeCompositor::runtime_dir() const { return state_->dir.path(); }

// Capturing by reference works because this waits until the function has finished. It must not be
// called from the compositor's thread, which would then wait for itself.
void FakeCompositor::run(std::function<void(State&)> what) {
    std::promise<void> done;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back([&] {
            what(*state_);
            done.set_value();
        });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto w = write(state_->wake, &one, sizeof one);
    done.get_future().wait();
}

std::vector<std::uint32_t> FakeCompositor::notifications() {
    std::vector<std::uint32_t> timeouts;
    run([&](State& s) {
        for (const auto& n : s.notifications) timeouts.push_back(n.timeout);
    });
    return timeouts;
}

void FakeCompositor::idle() {
    run([](State& s) {
        // Only a change of state is sent: a second idle() without input() between tells a
        // notification nothing new. The timeout plays no part, so notifications of 1000 and 60000
        // hear of it together.
        for (auto& n : s.notifications)
            if (!std::exchange(n.idle, true)) ext_idle_notification_v1_send_idled(n.resource);
        wl_display_flush_clients(s.display);
    });
}

void FakeCompositor::input() {
    run([](State& s) {
        for (auto& n : s.notifications)
            if (std::exchange(n.idle, false)) ext_idle_notification_v1_send_resumed(n.resource);
        // Flushed within the task, so the events have been handed to the sockets before input()
        // returns, as far as those accept them.
        wl_display_flush_clients(s.display);
    });
}

void FakeCompositor::disconnect_clients() {
    // Destroying the clients also empties the notification list through their destroy handlers.
    // The listening socket stays, so a client can connect again.
    run([](State& s) { wl_display_destroy_clients(s.display); });
}

}  // namespace tarnwick::test
