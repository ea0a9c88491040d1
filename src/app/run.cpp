#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app_config.hpp"
#include "app/commands.hpp"
#include "app/desktop.hpp"
#include "app/logging.hpp"
#include "app/messages.hpp"
#include "app/service_urls.hpp"
#include "features/desktop/messages.hpp"
#include "generated/product.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/assets.hpp"
#include "platform/desktop/instance.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/desktop/tray.hpp"
#include "platform/log.hpp"
#include "services/updater/update_check.hpp"
#include "shared/api_client/api_client.hpp"

namespace tarnwick::app {

namespace {

namespace desktop = platform::desktop;

[[noreturn]] void end(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

class HostWindow final : public WindowControl {
public:
    explicit HostWindow(hosts::window::WindowHost& host) : host_(host) {}
    void present() override { host_.present(); }
    void close() override { host_.close(); }

private:
    hosts::window::WindowHost& host_;
};

// Where this start stands among the program's instances on the session bus.
struct Instance {
    std::optional<desktop::SessionBus> bus;      // for the tray and the notifications; none: neither is shown
    std::string application_id;                  // the name is ours: run as the GtkApplication of the id
    std::unique_ptr<desktop::InstanceServer> server;
};

// Claims the program's name on the session bus. Another instance owning it is asked to show its window and
// this start ends (a hidden start just ends: one already runs). A start with --automation is never handed to
// another instance: it runs apart, without the tray, the notifications or the command line, which belong to
// the instance that owns the name. Without a bus the program runs as a program without a desktop does.
Instance claim(const platform::Env& env, const CommandLine& command, desktop::InstanceServer::Handler handler) {
    Instance instance;
    auto bus = desktop::SessionBus::connect(env);
    if (!bus) {
        log::info(kLogTarget, messages::kNoUniqueness, bus.error());
        return instance;
    }
    // Exported before the name is claimed, so that whoever sees the name finds the method.
    auto server = desktop::InstanceServer::start(*bus, product::kIdentifier, std::move(handler));
    if (!server) log::warn(kLogTarget, messages::kNoCommandLine, server.error());
    auto claimed = desktop::claim_name(*bus, product::kIdentifier);
    if (!claimed) {
        log::warn(kLogTarget, messages::kNoUniqueness, claimed.error());
        instance.bus = std::move(*bus);
        return instance;
    }
    if (*claimed == desktop::Claim::taken) {
        if (command.automation) {
            log::info(kLogTarget, fmt::runtime(messages::kApart));
            return instance;
        }
        if (command.hidden) {
            log::info(kLogTarget, fmt::runtime(messages::kAlreadyRunning));
            end(0);
        }
        if (auto activated = desktop::activate_instance(*bus, product::kIdentifier); !activated) {
            log::error(kLogTarget, messages::kActivateFailed, activated.error());
            end(1);
        }
        log::info(kLogTarget, fmt::runtime(messages::kActivatedOther));
        end(0);
    }
    log::info(kLogTarget, messages::kOneInstance, product::kIdentifier);
    instance.bus = std::move(*bus);
    instance.application_id = product::kIdentifier;
    if (server) instance.server = std::move(*server);
    return instance;
}

}  // namespace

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

    // The clock state the page publishes, which the tray, the command line and the reminders show.
    static const auto board = std::make_shared<features::tray::ClockBoard>();
    // The away-from-the-desk question, asked and answered in the window and as a notification.
    static const auto idle_desk = std::make_shared<features::idle::Desk>();
    static const bridge::Registry registry = build_registry(board, idle_desk);
    static hosts::window::WindowHost host({std::string(kWindowLabel), std::string(kWindowTitle), kWindowWidth,
                                           kWindowHeight, platform::ui_assets(),
                                           /*automation: tests drive the real window with WebDriver; a normal
                                              start never allows it*/ command.automation},
                                          hosts::window::standard_plugins(), registry);
    // The page's events pass the desktop on their way, which shows the offline queue's sends.
    static DesktopEvents events(host);
    static platform::Context ctx{env, clock, events, platform::HttpSettings::from_env(env), process_service_urls, &host};
    static std::unique_ptr<Desktop> desktop_services;
    static HostWindow window(host);

    // Before any worker exists: a start that hands over to the running instance ends here.
    static Instance instance = claim(env, command, [](std::string request, desktop::InstanceServer::Reply reply) {
        if (!desktop_services) return reply({1, std::string(features::desktop::messages::kNoState) + "\n"});
        desktop_services->request(std::move(request), std::move(reply));
    });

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

    hosts::window::RunOptions options;
    options.hidden = command.hidden;
    options.application_id = instance.application_id;
    // The tray and the notifications need GTK, which the window's start has set up by now.
    options.setup = [] {
        desktop_services = std::make_unique<Desktop>(
            registry, ctx, host, *board, window, instance.bus ? &*instance.bus : nullptr,
            DesktopOptions{std::string(product::kIdentifier), desktop::tray_icon_dir(env, std::string(product::kIdentifier))});
        events.attach(desktop_services.get());
        desktop_services->watch_idle(idle_desk);
    };
    options.close_hides = [] { return desktop_services && desktop_services->close_hides(); };
    options.answered = [](std::string_view cmd, const Json& envelope) {
        if (desktop_services) desktop_services->page_answered(cmd, envelope);
    };
    const int status = host.run(ctx, std::move(options), argc, argv);
    // Calls still running now (a sign-in waiting for the browser, the update check, a backend call) are not
    // waited for. The exit handlers would tear down the objects above and OpenSSL's and libcurl's state
    // under them, and a worker still inside one of them would crash the process on its way out, so it ends
    // without them. Log lines are flushed as they are written; the standard streams are flushed here.
    end(status);
}

}  // namespace tarnwick::app
