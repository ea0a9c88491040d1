#pragma once
// Writing optional members: as null, or left out.
#include <optional>

#include <nlohmann/json.hpp>

namespace tarnwick::json_write {

using json = nlohmann::ordered_json;

template <typename T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

template <typename T>
void put_if(json& object, const char* name, const std::optional<T>& v) {
    if (v) object[name] = *v;
}

}  // namespace tarnwick::json_write
