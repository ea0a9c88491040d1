#include "features/preferences/commands.hpp"

#include "features/desktop/autostart.hpp"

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
    log_problem(loaded);
    return PreferencesResponse{std::move(loaded.preferences), std::move(loaded.problem)};
}

// Answers the record as stored; a refusal is the error string the settings dialog shows. A changed
// ログイン時に起動 writes or removes the autostart entry first: one that cannot be changed keeps the file as it was.
Answer<Preferences> set_preferences(const PreferencesArgs& a, platform::Context& ctx) {
    if (auto invalid = invalid_value(a.preferences)) {
        log::warn(T, msg::kSetRefused, *invalid);
        return std::unexpected(std::move(*invalid));
    }
    if (load(ctx.env).preferences.autostart != a.preferences.autostart) {
        if (auto applied = desktop::apply_autostart(ctx.env, a.preferences.autostart); !applied) {
            log::warn(T, msg::kSetRefused, applied.error());
            return std::unexpected(std::move(applied.error()));
        }
    }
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
