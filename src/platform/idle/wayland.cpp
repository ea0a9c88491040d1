// The compositor's ext-idle-notify-v1: it tells a client when the seat has had no input for a timeout the
// client chose ("idled") and when input comes again ("resumed"). It never says how long a seat has been idle,
// so the source arms one notification with the caller's threshold: while idled, the last input was that long
// before the idled event; otherwise it was less than that long ago, and the source answers "now".
//
// A connection of our own to the compositor, never the toolkit's, read by a thread of its own so that each
// event is stamped when it comes, not when someone next asks.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/idle/open.hpp"
#include "platform/owner_files.hpp"

namespace tarnwick::platform::idle {

namespace {

using owner_files::Fd;

// The compositor's socket: WAYLAND_DISPLAY as a path, or a name in XDG_RUNTIME_DIR.
std::expected<Fd, std::string> connect_socket(const Env& env) {
    auto name = env.get("WAYLAND_DISPLAY");
    if (!name || name->empty()) return std::unexpected(std::string("WAYLAND_DISPLAY is not set"));
    std::string path = *name;
    if (!path.starts_with('/')) {
        auto dir = env.get("XDG_RUNTIME_DIR");
        if (!dir || !dir->starts_with('/')) return std::unexpected(std::string("XDG_RUNTIME_DIR is not set"));
        path = *dir + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::unexpected("the socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(fmt::format("socket: {}", std::strerror(errno)));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(fmt::format("cannot connect to {}: {}", path, std::strerror(errno)));
    return fd;
}

class ExtIdleNotify final : public IdleSource {
public:
    ExtIdleNotify(wl_display* display, const Clock& clock, std::chrono::milliseconds timeout)
        : display_(display), clock_(clock), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), call_timeout_(timeout) {}

    ~ExtIdleNotify() override {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake();
            thread_.join();
        }
        if (notification_) ext_idle_notification_v1_destroy(notification_);
        if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    ExtIdleNotify(const ExtIdleNotify&) = delete;
    ExtIdleNotify& operator=(const ExtIdleNotify&) = delete;

    std::string_view name() const override { return kExtIdleNotify; }

    std::optional<Instant> last_input() override {
        std::lock_guard lock(mutex_);
        if (broken_) return std::nullopt;
        const Instant now = clock_.now();
        if (!idle_) return now;
        return std::min(now, idled_at_ - armed_);
    }

    void watch_for(std::chrono::milliseconds threshold) override {
        {
            std::lock_guard lock(mutex_);
            if (threshold == wanted_) return;
            wanted_ = threshold;
        }
        wake();  // the thread arms the new notification: Wayland objects are touched by it alone
    }

    // Binds the seat and the notifier and arms the first notification; then starts the thread.
    std::expected<void, std::string> start(std::chrono::milliseconds threshold) {
        if (!wake_) return std::unexpected(fmt::format("eventfd: {}", std::strerror(errno)));
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (auto r = roundtrip(); !r) return r;
        if (!notifier_) return std::unexpected(std::string("the compositor does not offer ext_idle_notifier_v1"));
        if (!seat_) return std::unexpected(std::string("the compositor offers no seat"));
        wanted_ = threshold;
        arm();
        // A compositor that refuses the notification says so before this round trip ends.
        if (auto r = roundtrip(); !r) return r;
        thread_ = std::thread([this] { run(); });
        return {};
    }

private:
    static void on_global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
        auto* self = static_cast<ExtIdleNotify*>(data);
        if (!self->seat_ && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
        else if (!self->notifier_ && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->notifier_ =
                static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
    }
    static void on_global_remove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener = {&on_global, &on_global_remove};

    static void on_idled(void* data, ext_idle_notification_v1*) {
        auto* self = static_cast<ExtIdleNotify*>(data);
        std::lock_guard lock(self->mutex_);
        self->idle_ = true;
        self->idled_at_ = self->clock_.now();
    }
    static void on_resumed(void* data, ext_idle_notification_v1*) {
        auto* self = static_cast<ExtIdleNotify*>(data);
        std::lock_guard lock(self->mutex_);
        self->idle_ = false;
    }
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {&on_idled, &on_resumed};

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);  // a full counter wakes as well
    }

    // A new notification for the wanted timeout. Its count starts now, so after a change the first idled event
    // comes late, never early.
    void arm() {
        std::chrono::milliseconds timeout;
        {
            std::lock_guard lock(mutex_);
            timeout = wanted_;
        }
        if (notification_) ext_idle_notification_v1_destroy(notification_);
        const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, std::numeric_limits<uint32_t>::max());
        notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, static_cast<uint32_t>(ms), seat_);
        ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
        std::lock_guard lock(mutex_);
        idle_ = false;
        armed_ = std::chrono::milliseconds(ms);
    }

    // Waits, at most the call timeout, until the compositor has handled every request sent so far.
    std::expected<void, std::string> roundtrip() {
        bool done = false;
        static constexpr wl_callback_listener kDone = {
            .done = [](void* data, wl_callback* cb, uint32_t) {
                *static_cast<bool*>(data) = true;
                wl_callback_destroy(cb);
            },
        };
        wl_callback* callback = wl_display_sync(display_);
        wl_callback_add_listener(callback, &kDone, &done);
        const auto deadline = std::chrono::steady_clock::now() + call_timeout_;
        while (!done) {
            if (!read_once(deadline)) {
                if (!done) wl_callback_destroy(callback);
                return std::unexpected(failure());
            }
        }
        return {};
    }

    // Sends what is pending, waits for events (or the deadline), reads and dispatches them. False when the
    // connection failed or the deadline passed.
    bool read_once(std::chrono::steady_clock::time_point deadline) {
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return false;
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            timed_out_ = ready == 0;
            return ready < 0 && errno == EINTR;
        }
        return wl_display_read_events(display_) == 0 && wl_display_dispatch_pending(display_) >= 0;
    }

    std::string failure() const {
        if (int err = wl_display_get_error(display_)) return fmt::format("the compositor closed the connection: {}", std::strerror(err));
        if (timed_out_) return std::string("the compositor did not answer in time");
        return std::string("the connection to the compositor failed");
    }

    void run() {
        for (;;) {
            bool ok = true;
            while (ok && wl_display_prepare_read(display_) != 0) ok = wl_display_dispatch_pending(display_) >= 0;
            if (!ok) break;
            if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display_);
                break;
            }
            pollfd p[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                wl_display_cancel_read(display_);
                if (errno == EINTR) continue;
                break;
            }
            if (p[0].revents != 0) {
                if (wl_display_read_events(display_) < 0) break;
            } else {
                wl_display_cancel_read(display_);
            }
            if (wl_display_dispatch_pending(display_) < 0) break;
            if (p[1].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto drained = ::read(wake_.get(), &count, sizeof count);
                bool rearm = false;
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_) return;
                    rearm = wanted_ != armed_;
                }
                if (rearm) arm();
            }
        }
        std::lock_guard lock(mutex_);
        broken_ = true;
    }

    wl_display* display_;
    const Clock& clock_;
    Fd wake_;
    std::chrono::milliseconds call_timeout_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    bool timed_out_ = false;
    std::thread thread_;

    std::mutex mutex_;  // guards what follows, shared with the thread
    bool idle_ = false;
    Instant idled_at_{};
    std::chrono::milliseconds armed_{0};
    std::chrono::milliseconds wanted_{0};
    bool broken_ = false;
    bool stopping_ = false;
};

}  // namespace

Opened<IdleSource> open_ext_idle_notify(const Env& env, const Clock& clock, const Options& options) {
    auto fd = connect_socket(env);
    if (!fd) return std::unexpected(fd.error());
    // The display takes the descriptor over, and closes it when it fails too.
    wl_display* display = wl_display_connect_to_fd(fd->release());
    if (!display) return std::unexpected(std::string("the compositor refused the connection"));
    auto source = std::make_unique<ExtIdleNotify>(display, clock, options.call_timeout);
    if (auto started = source->start(options.threshold); !started) return std::unexpected(started.error());
    return source;
}

}  // namespace tarnwick::platform::idle
