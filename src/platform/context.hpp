#pragma once
// Everything a command may need from the outside world. Production builds one in src/app; tests build
// one with fakes and temporary directories. Commands never reach for globals instead.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/background.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/events.hpp"

namespace tarnwick::platform {

// How outgoing HTTPS requests are made.
struct HttpSettings {
    // Extra trusted roots (PEM), added to the built-in root list; from TARNWICK_EXTRA_CA_CERTS.
    std::optional<std::filesystem::path> extra_ca_file;
    // Total limit per request. Tests shorten it; the program uses 30 seconds.
    std::chrono::milliseconds timeout{30000};

    static HttpSettings from_env(const Env& env);
};

// Base URLs of the program's two backend services.
struct ServiceUrls {
    std::string auth_api;
    std::string record_api;
};

struct Context {
    const Env& env;
    const Clock& clock;
    EventSink& events;
    HttpSettings http = {};
    // Resolved on first use (the program reads them once per process, after a ".env" file).
    std::function<ServiceUrls()> service_urls = {};
    // Where work that outlives its command runs; without one such commands refuse to start.
    Background* background = nullptr;
};

inline HttpSettings HttpSettings::from_env(const Env& env) {
    HttpSettings s;
    if (auto extra = env.get("TARNWICK_EXTRA_CA_CERTS"); extra && !extra->empty()) s.extra_ca_file = *extra;
    // Tests of unresponsive peers shorten the limit. It is never made longer: anything but a whole number of
    // milliseconds from 1 to 29999 leaves it as it is.
    if (auto limit = env.get("TARNWICK_HTTP_TIMEOUT_MS"); limit && !limit->empty() && limit->size() <= 5 &&
                                                            limit->find_first_not_of("0123456789") == std::string::npos) {
        if (auto ms = std::stoi(*limit); ms >= 1 && ms < s.timeout.count()) s.timeout = std::chrono::milliseconds(ms);
    }
    return s;
}

}  // namespace tarnwick::platform
