#pragma once
// What the desktop tells about the user being away: when the last input was, and when the machine goes to
// sleep and wakes. The platform only reports; features/idle decides what it means.
//
// Every source reads the session it is given (bus addresses, display names from an Env), never the
// process's environment behind its back, and reads time only from the Clock it is given.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace tarnwick::platform::idle {

using Instant = std::chrono::system_clock::time_point;

// The moment of the user's last input, as one source of the session sees it.
class IdleSource {
public:
    virtual ~IdleSource() = default;

    // Names the source in the log ("org.gnome.Mutter.IdleMonitor").
    virtual std::string_view name() const = 0;

    // The last input as the source reports it, read now: never later than the clock's now. Nothing when the
    // source cannot answer this time (its bus or server went away, it did not answer in time); a later call
    // may answer again. A source that only learns of idle periods past a timeout (see watch_for) answers
    // "now" until one has passed. May block for a short call to the desktop (about a second at most).
    virtual std::optional<Instant> last_input() = 0;

    // The shortest idle period the caller cares about. A source that is told only of idle periods past a
    // timeout (ext-idle-notify-v1) asks the compositor for this one; the others answer exactly and ignore it.
    virtual void watch_for(std::chrono::milliseconds threshold) { (void)threshold; }
};

struct SleepEvent {
    enum class Kind {
        going_to_sleep,  // the system is about to suspend or hibernate
        resumed,         // it is back
    };
    Kind kind;
    Instant at;  // read from the clock when the signal arrived, before the system slept
};

// Called on the watch's own thread, one event at a time; it should hand the event on and return (the
// system waits for it, a few seconds at most, before it sleeps).
using SleepHandler = std::function<void(const SleepEvent&)>;

// Reports the system going to sleep and waking up through its SleepHandler while it lives. Destroying it
// waits for a handler call in progress; none comes afterwards.
class SleepWatch {
public:
    virtual ~SleepWatch() = default;
    virtual std::string_view name() const = 0;
};

}  // namespace tarnwick::platform::idle
