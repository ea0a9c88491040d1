// tarnwick-bridge: the command registry without a window, over standard input and output.
#include <unistd.h>

#include <cstdio>

#include "app/commands.hpp"
#include "app/logging.hpp"
#include "app/service_urls.hpp"
#include "bridge/task_runner.hpp"
#include "hosts/stdio/stdio_host.hpp"
#include "platform/console.hpp"

int main() {
    using namespace tarnwick;
    platform::ProcessEnv env;
    platform::SystemClock clock;
    // Standard output carries protocol lines only; everything a person reads goes to standard error.
    console::set_stream(stderr);
    auto dotenv = api::load_process_dotenv();  // before logging: ".env" may set TARNWICK_LOG and NO_COLOR
    app::start_logging(env, stderr);
    api::log_dotenv_notes(dotenv);
    // The base URLs are read once, now, before any worker thread exists to read the environment.
    app::process_service_urls();

    hosts::stdio::ProtocolWriter out(stdout);
    // Work that outlives its command (a sign-in waiting for the browser) still writes its event before exit.
    bridge::TaskRunner background;
    platform::Context ctx{env, clock, out, platform::HttpSettings::from_env(env), app::process_service_urls, &background};
    const auto registry = app::build_registry();
    hosts::stdio::serve(STDIN_FILENO, out, registry, ctx);
    background.wait_idle();
    return 0;
}
