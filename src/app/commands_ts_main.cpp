// tarnwick-commands-ts: prints the UI's typed command list (ui/src/lib/commands.ts), generated from the
// commands' declarations so that the UI and the program cannot disagree on names and argument types.
#include <cstdio>

#include "app/commands.hpp"
#include "bridge/typescript.hpp"

int main() {
    using namespace tarnwick;
    std::vector<std::pair<std::string, std::string>> legacy;
    for (auto& type : app::result_types()) legacy.emplace_back(type.name, type.declaration);
    auto text = bridge::typescript::command_list(app::build_registry(), legacy);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
