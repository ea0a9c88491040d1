#include "features/auth_error/records.hpp"

#include <fmt/format.h>

#include "platform/json.hpp"

namespace tarnwick::features::auth_error {

std::string debug_form(const AuthErrorType& type) {
    const auto name = json::name_of(type.kind);
    if (!name.carries_text) return std::string(name.name);
    return fmt::format("{}({})", name.name, Json(type.text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace tarnwick::features::auth_error
