#include <cstdio>
#include <span>
#include <string>

#include "app/ask.hpp"
#include "app/command_line.hpp"
#include "app/run.hpp"

namespace {

// Help and version go to standard output, which may be a closed pipe or a full disk: a lost answer is a
// failure, not a success.
int print(const std::string& text, std::FILE* stream, int status) {
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick::app;
    // Before anything else: the answers below need no log, configuration or display.
    const CommandLine command = read_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    switch (command.start) {
        case Start::help: return print(help_text(), stdout, 0);
        case Start::version: return print(version_text(), stdout, 0);
        case Start::usage_error: return print(usage_error_text(command.error), stderr, kUsageErrorStatus);
        case Start::request: return ask_running_program(command.request);
        case Start::window: break;
    }
    run(command, argc, argv);
}
