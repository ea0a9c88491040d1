/*
 * Builds the two outcomes of a restore in one place, so that flags, message and profile agree
 * wherever a command answers them.
 */
#include "features/session/records.hpp"

#include <fmt/format.h>

#include "features/session/messages.hpp"

namespace tarnwick::features::session {

namespace msg = messages;

SessionRestoreResult restored(const services::profile::UserProfile& profile) {
    return {true, false, std::string(msg::kRestored), profile};
}

SessionRestoreResult login_required() {
    return {false, true, fmt::format(msg::kLoginRequired, msg::kNoValidSession), std::nullopt};
}

}  // namespace tarnwick::features::session
