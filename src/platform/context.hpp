#pragma once
// Everything a command may need from the outside world. Production builds one in src/app; tests build
// one with fakes and temporary directories. Commands never reach for globals instead.
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/events.hpp"

namespace tarnwick::platform {

struct Context {
    const Env& env;
    const Clock& clock;
    EventSink& events;
};

}  // namespace tarnwick::platform
