#pragma once
// The sources of idle time and sleep signals a Linux session may offer, and the choice among them.
//
// Idle sources, in the order they are tried (the first that answers is used):
//   1. GNOME's org.gnome.Mutter.IdleMonitor on the session bus: the compositor's own count, X11 and Wayland.
//   2. The compositor's ext-idle-notify-v1 Wayland protocol (Sway, KDE Plasma, Hyprland, newer GNOME); only
//      in builds where the protocol's headers were found.
//   3. The X server's MIT-SCREEN-SAVER extension (X11, Xvfb). Never in a Wayland session: there the X server
//      is Xwayland, which sees only the input that goes to X11 windows.
//   4. logind's idle hint for the session on the system bus. The desktop sets the hint some minutes after the
//      last input and logind stamps it then, so the moment it gives is late, never early.
// Sleep: logind's PrepareForSleep signal on the system bus.
//
// Bus addresses and display names come from the Env: DBUS_SESSION_BUS_ADDRESS (or $XDG_RUNTIME_DIR/bus),
// DBUS_SYSTEM_BUS_ADDRESS, WAYLAND_DISPLAY with XDG_RUNTIME_DIR, DISPLAY, XDG_SESSION_TYPE, XDG_SESSION_ID.
// (Xlib itself still finds the X authority file through the process's XAUTHORITY or HOME.) Opening a source
// talks to the desktop and may block for about a second per candidate.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/idle/source.hpp"

namespace tarnwick::platform::idle {

struct Options {
    // The idle period asked of sources that are told only of periods past a timeout (IdleSource::watch_for).
    std::chrono::milliseconds threshold = std::chrono::minutes(10);
    // The longest wait for one answer from a D-Bus service or the compositor.
    std::chrono::milliseconds call_timeout = std::chrono::seconds(1);
    // How the sleep watch names itself and its reason to logind (shown by `systemd-inhibit --list`). It holds
    // a delay lock, so that the system waits the moment it takes to note the time before it sleeps.
    std::string inhibitor_who = "tarnwick";
    std::string inhibitor_why = "to note when the machine goes to sleep";
};

template <typename T>
using Opened = std::expected<std::unique_ptr<T>, std::string>;  // the error says why the source cannot serve

Opened<IdleSource> open_mutter_idle_monitor(const Env& env, const Clock& clock, const Options& options);
Opened<IdleSource> open_ext_idle_notify(const Env& env, const Clock& clock, const Options& options);
Opened<IdleSource> open_screen_saver(const Env& env, const Clock& clock, const Options& options);
Opened<IdleSource> open_logind_idle_hint(const Env& env, const Clock& clock, const Options& options);
Opened<SleepWatch> open_logind_sleep(const Env& env, const Clock& clock, SleepHandler on_event, const Options& options);

// The names the sources go by in the log (IdleSource::name, SleepWatch::name).
inline constexpr std::string_view kMutterIdleMonitor = "org.gnome.Mutter.IdleMonitor";
inline constexpr std::string_view kExtIdleNotify = "ext-idle-notify-v1";
inline constexpr std::string_view kScreenSaver = "MIT-SCREEN-SAVER";
inline constexpr std::string_view kLogindIdleHint = "logind IdleHint";
inline constexpr std::string_view kLogindSleep = "logind PrepareForSleep";

struct Refusal {
    std::string_view source;
    std::string reason;
};

struct Sources {
    std::unique_ptr<IdleSource> idle;   // none: the session tells no input times
    std::unique_ptr<SleepWatch> sleep;  // none: no sleep signals
    std::vector<Refusal> refused;       // the candidates that did not work, in the order tried
};

// The first idle source that works and the sleep watch, each tried in the order above. The sleep watch
// calls on_event until it is destroyed: destroy the Sources before what the handler reaches.
Sources open_sources(const Env& env, const Clock& clock, SleepHandler on_event, const Options& options = {});

// The last input of a source that counts the milliseconds since it: that long before `now`. A count of more
// than a year is taken as a year: no session is idle that long, and subtracting any count a peer may send
// could overflow.
Instant input_before(Instant now, std::uint64_t idle_ms);

}  // namespace tarnwick::platform::idle
