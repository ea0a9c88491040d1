#include "app/run.hpp"

#include "app/app_config.hpp"
#include "app/commands.hpp"
#include "app/logging.hpp"
#include "app/service_urls.hpp"
#include "features/updater/update_check.hpp"
#include "platform/shell/shell.hpp"

namespace tarnwick::app {

int run(int argc, char** argv) {
    static platform::ProcessEnv env;
    static platform::SystemClock clock;
    static shell::PageEvents events;
    auto dotenv = api::load_process_dotenv();  // before logging: ".env" may set TARNWICK_LOG and NO_COLOR
    start_logging(env, stdout);
    api::log_dotenv_notes(dotenv);
    // Reading the base URLs may load ".env" into the environment; that must happen before any other thread
    // can read the environment, so it is done here rather than by the first command that needs it.
    process_service_urls();

    static platform::Context ctx{env, clock, events, platform::HttpSettings::from_env(env), process_service_urls};
    static const bridge::Registry registry = build_registry();
    static bridge::TaskRunner background;

    shell::ShellSpec spec;
    spec.window = {std::string(kWindowLabel), std::string(kWindowTitle), kWindowWidth, kWindowHeight};
    spec.plugins = shell::standard_plugins();
    // The update check runs beside the window; its outcome never stops start-up.
    spec.setup = [] { background.spawn([] { features::updater::check_for_update(ctx); }); };
    spec.registry = &registry;
    spec.context = &ctx;
    return shell::run(spec, argc, argv);
}

}  // namespace tarnwick::app
