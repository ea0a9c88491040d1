#include "features/updater/update_check.hpp"

#include "platform/log.hpp"

namespace tarnwick::features::updater {

void check_for_update(platform::Context&) {
    // Signed release checks are not wired up yet; starting must never depend on them.
    log::debug("quorvel_lib::features::updater", "update check skipped: no update service configured");
}

}  // namespace tarnwick::features::updater
