/*
 * Looks variables up in the process environment or in a map, keeping unset (no value) apart from
 * set but empty (empty text).
 */
#include "platform/env.hpp"

#include <cstdlib>

namespace tarnwick::platform {

std::optional<std::string> ProcessEnv::get(const std::string& name) const {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
}

std::optional<std::string> MapEnv::get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tarnwick::platform
