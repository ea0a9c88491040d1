/*
 * Translates entry states to and from their stored names through one table, and flattens an entry
 * into the form the UI lists.
 */
#include "features/offline/records.hpp"

#include <array>
#include <utility>

namespace tarnwick::features::offline {

namespace {

// A new state needs a row here and a larger size; without the row its name comes out empty and
// cannot be read back.
constexpr std::array<std::pair<State, std::string_view>, 6> kStateNames{{
    {State::waiting, "waiting"},
    {State::sending, "sending"},
    {State::sent, "sent"},
    {State::needs_time, "needs_time"},
    {State::done, "done"},
    {State::refused, "refused"},
}};

}  // namespace

std::string_view state_name(State state) {
    for (const auto& [s, name] : kStateNames)
        if (s == state) return name;
    return "";
}

std::optional<State> state_named(std::string_view name) {
    for (const auto& [s, n] : kStateNames)
        if (n == name) return s;
    return std::nullopt;
}

// Written as an exclusion, so a state added later counts as unfinished.
bool unfinished(State state) { return state != State::done && state != State::refused; }

OfflineEntry shown(const Entry& e) {
    const auto& p = e.press;
    // The record it became matters to a month's reader only while its time is still the service's.
    std::optional<std::int64_t> record = e.state == State::needs_time ? e.record_id : std::nullopt;
    // Filled by position, so the order must follow the fields of `OfflineEntry`.
    return {e.id,       p.category.id,        p.category.name, p.category.type,
            p.category.color, p.category.unit, p.action,         p.memo,
            p.value,    p.pressed_at,          std::string(state_name(e.state)), e.attempts,
            e.message,  record,                e.queued_at};
}

}  // namespace tarnwick::features::offline
