#pragma once
// The update check run once at start, in the background: ask the update service for a newer signed release,
// ask the user (only when this copy can be replaced), download, verify, install over the running program and
// restart into it. Every failure is a log line; the running version keeps running.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/context.hpp"
#include "platform/dialog.hpp"

namespace tarnwick::services::updater {

struct UpdaterSettings {
    // With {{target}}, {{arch}} and {{current_version}}.
    std::string endpoint;
    // The trusted minisign public key (base64 of the key file).
    std::string public_key;
    std::string current_version;
    // As this program names its platform ("linux", "x86_64"); the manifest's platform key joins them with "-".
    std::string target;
    std::string arch;

    // The build's settings; TARNWICK_UPDATER_ENDPOINT may point the check at another service (the package
    // must still carry the built-in key's signature).
    static UpdaterSettings from_build(const platform::Env& env);
};

// Where an update goes and how the program starts again.
struct Installation {
    // The program file that is replaced (the running executable).
    std::filesystem::path executable;
    // Starts the installed program in place of this process; returns only when that failed.
    std::function<void()> restart;
};

// The running executable and a restart that replaces this process with it, same arguments.
Installation running_program(int argc, char** argv);

void run_update_check(platform::Context& ctx, platform::Dialog& dialog, const UpdaterSettings& settings,
                      const Installation& installation);

}  // namespace tarnwick::services::updater
