#pragma once
// The UI's typed command list, written from the registry: every command with its argument types and, where
// declared, its result type.
#include <string>

#include "bridge/registry.hpp"

namespace tarnwick::bridge {

std::string typescript_command_list(const Registry& registry, const ResultTypes& types);

}  // namespace tarnwick::bridge
