/*
 * Brings the login autostart entry in line with the preference by enabling or disabling it through
 * the platform layer, then logs the outcome. The entry points at a program located from the
 * running executable's own path, so no install directory is configured.
 */
#include "features/desktop/autostart.hpp"

#include <system_error>

#include <fmt/format.h>

#include "features/desktop/messages.hpp"
#include "generated/product.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::desktop {

namespace msg = messages;

// Swaps the file name in the executable's path: /opt/app/host gives /opt/app/ plus product::kName.
// The result is an empty path when the link cannot be read.
std::filesystem::path window_program() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path() / std::string(product::kName);
}

std::expected<void, std::string> apply_autostart(const platform::Env& env, bool enabled) {
    std::expected<void, std::string> done;
    if (enabled) {
        const platform::desktop::AutostartEntry entry{std::string(msg::kAutostartName), std::string(msg::kAutostartComment),
                                                      window_program(), std::string(product::kIdentifier)};
        // Enabling and disabling pass the same identifier, so both address one entry.
        done = platform::desktop::enable_autostart(env, product::kIdentifier, entry);
    } else {
        done = platform::desktop::disable_autostart(env, product::kIdentifier);
    }
    // The platform's reason goes to the log as it is and to the caller inside the dialog's
    // sentence.
    if (!done) {
        log::warn(msg::kTarget, msg::kAutostartLog, done.error());
        return std::unexpected(fmt::format(fmt::runtime(msg::kAutostartFailed), done.error()));
    }
    if (enabled)
        log::info(msg::kTarget, msg::kAutostartOn, window_program().string());
    else
        log::info(msg::kTarget, fmt::runtime(msg::kAutostartOff));
    return {};
}

}  // namespace tarnwick::features::desktop
