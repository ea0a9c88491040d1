// The X server's MIT-SCREEN-SAVER extension: the server counts the milliseconds since the last input event
// it received (XScreenSaverQueryInfo). A connection of our own to the display, never the toolkit's.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/idle/open.hpp"

namespace tarnwick::platform::idle {

namespace {

// Xlib's process-wide I/O error handler ends the process when any display breaks, before the display's own
// exit handler is reached. It is chained once: a display of ours that breaks is left to its exit handler,
// which returns; any other goes on to the handler that was there before (the toolkit's, or Xlib's own), which
// ends the process as it always did. A toolkit that installs its handler later, without chaining, takes ours
// out: open the source after the toolkit.
std::mutex g_ours_mutex;
std::vector<Display*> g_ours;
XIOErrorHandler g_previous = nullptr;

int on_io_error(Display* display) {
    {
        std::lock_guard lock(g_ours_mutex);
        if (std::ranges::find(g_ours, display) != g_ours.end()) return 0;
    }
    return g_previous(display);
}

void adopt(Display* display) {
    static std::once_flag chained;
    std::call_once(chained, [] { g_previous = XSetIOErrorHandler(&on_io_error); });
    std::lock_guard lock(g_ours_mutex);
    g_ours.push_back(display);
}

// One entry each: a display opened meanwhile at the address of one just closed keeps its own.
void disown(Display* display) {
    std::lock_guard lock(g_ours_mutex);
    if (auto at = std::ranges::find(g_ours, display); at != g_ours.end()) g_ours.erase(at);
}

class ScreenSaver final : public IdleSource {
public:
    ScreenSaver(Display* display, const Clock& clock) : display_(display), clock_(clock), info_(XScreenSaverAllocInfo()) {
        // When the connection breaks, the exit handler returns instead of ending the process, and the source
        // answers nothing from then on.
        adopt(display_);
        XSetIOErrorExitHandler(display_, &ScreenSaver::broken, this);
    }
    ~ScreenSaver() override {
        if (info_) XFree(info_);
        XCloseDisplay(display_);
        disown(display_);
    }
    ScreenSaver(const ScreenSaver&) = delete;
    ScreenSaver& operator=(const ScreenSaver&) = delete;

    std::string_view name() const override { return kScreenSaver; }

    std::optional<Instant> last_input() override {
        auto idle = idle_ms();
        if (!idle) return std::nullopt;
        return input_before(clock_.now(), *idle);
    }

    bool has_extension() {
        std::lock_guard lock(mutex_);
        int event_base = 0, error_base = 0;
        return !broken_ && XScreenSaverQueryExtension(display_, &event_base, &error_base) && !broken_;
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
    auto source = std::make_unique<ScreenSaver>(display, clock);  // from here on a broken connection is survived
    if (!source->has_extension()) return std::unexpected("the X server of " + *name + " has no MIT-SCREEN-SAVER extension");
    if (!source->idle_ms()) return std::unexpected("the X server of " + *name + " did not answer XScreenSaverQueryInfo");
    return source;
}

}  // namespace tarnwick::platform::idle
