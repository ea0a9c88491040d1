// The X server's MIT-SCREEN-SAVER extension: the server counts the milliseconds since the last input event
// it received (XScreenSaverQueryInfo). A connection of our own to the display, never the toolkit's.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <mutex>

#include "platform/idle/open.hpp"

namespace tarnwick::platform::idle {

namespace {

class ScreenSaver final : public IdleSource {
public:
    ScreenSaver(Display* display, const Clock& clock) : display_(display), clock_(clock), info_(XScreenSaverAllocInfo()) {
        // Xlib's default ends the process when the connection breaks. This display's exit handler returns
        // instead, and the source answers nothing from then on. (The process-wide I/O error handler still
        // runs first; a toolkit that installed one to exit does so when its own display is the one that
        // broke, which it then is too.)
        XSetIOErrorExitHandler(display_, &ScreenSaver::broken, this);
    }
    ~ScreenSaver() override {
        if (info_) XFree(info_);
        XCloseDisplay(display_);
    }
    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    std::string_view name() const override { return kScreenSaver; }

    std::optional<Instant> last_input() override {
        auto idle = idle_ms();
        if (!idle) return std::nullopt;
        return input_before(clock_.now(), *idle);
    }

    // Xlib is used from one thread at a time: the lock, not XInitThreads, which would have to come before any
    // other Xlib call of the process.
    std::optional<std::uint64_t> idle_ms() {
        std::lock_guard lock(mutex_);
        if (broken_ || !info_) return std::nullopt;
        if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_) || broken_) return std::nullopt;
        return static_cast<std::uint64_t>(info_->idle);
    }

private:
    static void broken(Display*, void* self) { static_cast<ScreenSaver*>(self)->broken_ = true; }

    std::mutex mutex_;
    Display* display_;
    const Clock& clock_;
    XScreenSaverInfo* info_;
    bool broken_ = false;
};

}  // namespace

Opened<IdleSource> open_screen_saver(const Env& env, const Clock& clock, const Options&) {
    // In a Wayland session DISPLAY names Xwayland, which counts only input to X11 windows: the user would look
    // idle while typing into any other window.
    if (auto wayland = env.get("WAYLAND_DISPLAY"); wayland && !wayland->empty())
        return std::unexpected(std::string("a Wayland session (WAYLAND_DISPLAY is set): Xwayland sees only input to X11 windows"));
    if (auto type = env.get("XDG_SESSION_TYPE"); type && *type == "wayland")
        return std::unexpected(std::string("a Wayland session (XDG_SESSION_TYPE=wayland): Xwayland sees only input to X11 windows"));
    auto name = env.get("DISPLAY");
    if (!name || name->empty()) return std::unexpected(std::string("DISPLAY is not set"));
    Display* display = XOpenDisplay(name->c_str());
    if (!display) return std::unexpected("cannot open display " + *name);
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
        XCloseDisplay(display);
        return std::unexpected("the X server of " + *name + " has no MIT-SCREEN-SAVER extension");
    }
    auto source = std::make_unique<ScreenSaver>(display, clock);
    if (!source->idle_ms()) return std::unexpected("the X server of " + *name + " did not answer XScreenSaverQueryInfo");
    return source;
}

}  // namespace tarnwick::platform::idle
