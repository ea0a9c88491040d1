// Stands for the installed program in the end-to-end update test: it runs the update check with the real
// installation (its own executable, restarted with execv) against the endpoint and key it is given, and a
// dialog that accepts.
//   update_probe <endpoint> <public key> <ca file>
#include <cstdio>

#include "services/updater/update_check.hpp"
#include "platform/log.hpp"

namespace {

struct Accept final : tarnwick::platform::Dialog {
    bool confirm(std::string_view, std::string_view) override { return true; }
};

struct NoEvents final : tarnwick::platform::EventSink {
    void emit(std::string_view, const tarnwick::Json&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc != 4) return 2;
    std::printf("probe running version 0.1.19\n");
    std::fflush(stdout);
    log::Settings logging;
    logging.colour = false;
    (void)log::install(logging);
    platform::ProcessEnv env;
    platform::SystemClock clock;
    NoEvents events;
    Accept dialog;
    platform::Context ctx{env, clock, events, platform::HttpSettings{argv[3], std::chrono::milliseconds(10000)}};
    auto settings = services::updater::UpdaterSettings::from_build(env);
    settings.endpoint = argv[1];
    settings.public_key = argv[2];
    settings.current_version = "0.1.19";
    services::updater::run_update_check(ctx, dialog, settings, services::updater::running_program(argc, argv));
    std::printf("probe still running the old version\n");
    return 1;
}
