/*
 * Reads the filter and colour choice from the environment, installs the logger, and only then logs
 * the first line through it.
 */
#include "app/logging.hpp"

#include <cstdlib>

#include "app/app_config.hpp"
#include "platform/log.hpp"

namespace tarnwick::app {

void start_logging(const platform::Env& env, std::FILE* out) {
    log::Settings settings;
    settings.filter = log::Filter::from_env_value(env.get("TARNWICK_LOG"));
    settings.colour = log::colour_from_no_color(env.get("NO_COLOR"));
    settings.out = out;
    // The failure is printed straight to stderr, not to the given stream.
    if (auto installed = log::install(settings); !installed) {
        std::fprintf(stderr, "%s\n", installed.error().c_str());
        std::exit(1);
    }
    log::info(kLogTarget, "Quorvel-in アプリケーション起動");
}

}  // namespace tarnwick::app
