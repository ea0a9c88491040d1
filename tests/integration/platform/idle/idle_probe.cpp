// Opens the idle and sleep sources from the environment it was started with, as the program does, logs
// what it found (debug, to standard output) and whether the idle source answers.
#include <cstdio>

#include "features/idle/sources.hpp"
#include "platform/log.hpp"

int main() {
    using namespace tarnwick;
    log::Settings settings;
    settings.filter = log::Filter::from_env_value("debug");
    settings.colour = false;
    if (!log::install(settings)) return 2;
    platform::ProcessEnv env;
    platform::SystemClock clock;
    auto sources = platform::idle::open_sources(env, clock, [](const platform::idle::SleepEvent&) {},
                                                features::idle::source_options(std::chrono::minutes(10)));
    features::idle::announce(sources);
    std::printf("answers=%s\n", sources.idle && sources.idle->last_input() ? "yes" : "no");
    return 0;
}
