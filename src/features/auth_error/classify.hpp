#pragma once
// Turns a raw failure of the sign-in side (a type word, the error text, perhaps an HTTP status) or of any
// network call into a display-ready record: kind, Japanese message, technical text, stable code, retry
// advice and suggested actions. Each decision is a table of rows, tried in order. Pure: no stored state is
// read or changed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/auth_error/records.hpp"

namespace tarnwick::features::auth_error {

AuthError classify_auth_error(const std::string& type, const std::string& details, std::optional<std::uint16_t> status);
NetworkErrorResponse classify_network_error(const std::string& details, const std::string& operation,
                                            std::chrono::system_clock::time_point now);

}  // namespace tarnwick::features::auth_error
