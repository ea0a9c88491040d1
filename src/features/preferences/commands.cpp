#include "features/preferences/commands.hpp"

#include "features/preferences/messages.hpp"
#include "features/preferences/records.hpp"
#include "features/preferences/service.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::preferences {
namespace {

namespace msg = messages;
using bridge::Answer;
constexpr std::string_view T = "quorvel_lib::features::preferences::commands";

// Never fails: an unreadable file answers the defaults and says why, for one warning.
Answer<PreferencesResponse> get_preferences(const bridge::NoArgs&, platform::Context& ctx) {
    auto loaded = load(ctx.env);
    return PreferencesResponse{std::move(loaded.preferences), std::move(loaded.problem)};
}

// Answers the record as stored; a refusal is the error string the settings dialog shows.
Answer<Preferences> set_preferences(const PreferencesArgs& a, platform::Context& ctx) {
    if (auto saved = save(ctx.env, a.preferences); !saved) {
        log::warn(T, msg::kSetRefused, saved.error());
        return std::unexpected(std::move(saved.error()));
    }
    return a.preferences;
}

}  // namespace

bridge::CommandList commands() {
    return {
        bridge::command("get_preferences", get_preferences),
        bridge::command("set_preferences", set_preferences),
    };
}

}  // namespace tarnwick::features::preferences
