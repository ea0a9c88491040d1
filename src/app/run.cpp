#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/app_config.hpp"
#include "app/commands.hpp"
#include "app/logging.hpp"
#include "app/service_urls.hpp"
#include "services/updater/update_check.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/assets.hpp"
#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"

namespace tarnwick::app {

[[noreturn]] void run(const CommandLine& command, int argc, char** argv) {
    // Calls and the update check still running when the window closes end with the process, so what they
    // use lives as long as the process does.
    static platform::ProcessEnv env;
    static platform::SystemClock clock;
    auto dotenv = api::load_process_dotenv();  // before logging: ".env" may set TARNWICK_LOG and NO_COLOR
    start_logging(env, stdout);
    api::log_dotenv_notes(dotenv);
    // The base URLs are read once, now, before any worker thread exists to read the environment.
    process_service_urls();

    static const bridge::Registry registry = build_registry();
    static hosts::window::WindowHost host({std::string(kWindowLabel), std::string(kWindowTitle), kWindowWidth,
                                           kWindowHeight, platform::ui_assets(),
                                           /*automation: tests drive the real window with WebDriver; a normal
                                              start never allows it*/ command.automation},
                                          hosts::window::standard_plugins(), registry);
    static platform::Context ctx{env, clock, host, platform::HttpSettings::from_env(env), process_service_urls, &host};
    // Parsing the trust anchors takes tens of milliseconds. A worker does it while the main thread starts the
    // window, so that the first backend call does not wait for it.
    if (auto started = host.spawn([] { api::ApiClient::prepare(ctx.http); }); !started)
        log::warn(kLogTarget, "HTTPS client not prepared: {}", started.error());
    // The update check runs beside the window as one more task; its outcome never stops start-up. The
    // restart into an installed update happens on the main thread, between two turns of its loop.
    static const auto updater_settings = services::updater::UpdaterSettings::from_build(env);
    static services::updater::Installation installation = services::updater::running_program(argc, argv);
    installation.restart = [restart = installation.restart] { hosts::window::WindowHost::post(restart); };
    // It waits until the page has loaded: at start-up it would compete with WebKit for the processor.
    host.after_first_load([] {
        if (auto started = host.spawn([] {
                services::updater::run_update_check(ctx, host, updater_settings, installation);
            });
            !started)
            log::warn(kLogTarget, "update check not started: {}", started.error());
    });
    const int status = host.run(ctx, nullptr, argc, argv);
    // Calls still running now (a sign-in waiting for the browser, the update check, a backend call) are not
    // waited for. The exit handlers would tear down the objects above and OpenSSL's and libcurl's state
    // under them, and a worker still inside one of them would crash the process on its way out, so it ends
    // without them. Log lines are flushed as they are written; the standard streams are flushed here.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tarnwick::app
