/*
 * Checks a received clock state's text members against the fixed words allowed for them and puts
 * the first mismatch into text.
 */
#include "features/tray/records.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

namespace tarnwick::features::tray {

namespace {

constexpr std::array<std::string_view, 4> kStates = {"NotStarted", "Working", "OnBreak", "Finished"};
constexpr std::array<std::string_view, 2> kTypes = {"duration", "one_shot"};
constexpr std::array<std::string_view, 5> kActions = {"in", "break", "back", "out", "log"};
// A forgotten session is still open, so "NotStarted" and "Finished", which pass for a category, do
// not pass here.
constexpr std::array<std::string_view, 2> kOpenStates = {"Working", "OnBreak"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& known, std::string_view value) {
    return std::ranges::find(known, value) != known.end();
}

}  // namespace

// Returns at the first mismatch: the categories in order, each by state, type, then actions, and
// the forgotten ones last. Category 7 with state "Paused" gives "categories[7].state: Paused"; the
// number is the id, not the position. Empty lists pass.
std::optional<std::string> invalid_member(const ClockState& state) {
    for (const auto& c : state.categories) {
        if (!one_of(kStates, c.state)) return fmt::format("categories[{}].state: {}", c.id, c.state);
        if (!one_of(kTypes, c.category_type)) return fmt::format("categories[{}].category_type: {}", c.id, c.category_type);
        for (const auto& a : c.actions)
            if (!one_of(kActions, a)) return fmt::format("categories[{}].actions: {}", c.id, a);
    }
    for (const auto& f : state.forgotten)
        if (!one_of(kOpenStates, f.state)) return fmt::format("forgotten[{}].state: {}", f.category_id, f.state);
    return std::nullopt;
}

}  // namespace tarnwick::features::tray
