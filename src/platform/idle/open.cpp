/*
 * Tries the idle openers in table order until one succeeds, then opens the sleep watch whether or
 * not an idle source was found. Failures end up as reasons in the result, so a caller may get
 * either half, both or neither.
 */
#include "platform/idle/open.hpp"

#include <algorithm>
#include <utility>

namespace tarnwick::platform::idle {

Instant input_before(Instant now, std::uint64_t idle_ms) {
    constexpr std::uint64_t kYear = 366ull * 24 * 60 * 60 * 1000;
    // The cap comes before the cast to a signed count: 2^64-1 would otherwise turn into -1 and
    // give a moment after now, where capped it gives 366 days before.
    return now - std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(idle_ms, kYear)));
}

#ifndef TARNWICK_HAVE_EXT_IDLE_NOTIFY
// Keeps the table below the same in both builds; this entry is then simply refused and the next
// one tried.
Opened<IdleSource> open_ext_idle_notify(const Env&, const Clock&, const Options&) {
    return std::unexpected(std::string("built without it: the wayland-client and wayland-protocols headers were not found"));
}
#endif

Sources open_sources(const Env& env, const Clock& clock, SleepHandler on_event, const Options& options) {
    Sources found;
    using Opener = Opened<IdleSource> (*)(const Env&, const Clock&, const Options&);
    static constexpr std::pair<std::string_view, Opener> kIdleSources[] = {
        {kMutterIdleMonitor, &open_mutter_idle_monitor},
        {kExtIdleNotify, &open_ext_idle_notify},
        {kScreenSaver, &open_screen_saver},
        {kLogindIdleHint, &open_logind_idle_hint},
    };
    for (const auto& [name, open] : kIdleSources) {
        auto source = open(env, clock, options);
        if (source) {
            found.idle = std::move(*source);
            break;
        }
        // The name may be kept as a view because it points to a constant that outlives the result.
        found.refused.push_back({name, std::move(source.error())});
    }
    if (auto sleep = open_logind_sleep(env, clock, std::move(on_event), options)) found.sleep = std::move(*sleep);
    else found.refused.push_back({kLogindSleep, std::move(sleep.error())});
    return found;
}

}  // namespace tarnwick::platform::idle
