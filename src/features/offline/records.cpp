#include "features/offline/records.hpp"

#include <array>
#include <utility>

namespace tarnwick::features::offline {

namespace {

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

bool unfinished(State state) { return state != State::done && state != State::refused; }

}  // namespace tarnwick::features::offline
