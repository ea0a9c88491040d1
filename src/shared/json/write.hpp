#pragma once
// Writing optional members: as null, or left out.
#include <optional>

#include "platform/json.hpp"

namespace tarnwick::json_write {

template <typename T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

template <typename T>
void put_if(Json& object, const char* name, const std::optional<T>& v) {
    if (v) object[name] = *v;
}

}  // namespace tarnwick::json_write
