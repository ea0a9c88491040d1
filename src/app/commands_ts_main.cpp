// tarnwick-commands-ts: prints the UI's typed command list (ui/src/lib/commands.ts), generated from the
// commands' declarations so that the UI and the program cannot disagree on names and argument types.
#include <cstdio>

#include "app/commands.hpp"
#include "bridge/typescript.hpp"

int main() {
    using namespace tarnwick;
    auto text = bridge::typescript::command_list(app::build_registry());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
