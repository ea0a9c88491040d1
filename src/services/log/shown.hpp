#pragma once
// How an optional value appears in the commands' log lines: Some("text") or Some(7) when it holds one, None
// when not. People reading the logs know this form, so it stays as it is.
#include <optional>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "platform/json.hpp"

namespace tarnwick::services {

template <typename V>
std::string shown(const std::optional<V>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<V, std::string>) return fmt::format("Some({})", Json(*v).dump());
    else return fmt::format("Some({})", *v);
}

}  // namespace tarnwick::services
