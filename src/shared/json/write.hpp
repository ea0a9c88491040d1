#pragma once
// Writing a value as JSON by its description (json/fields.hpp): a record's members in its table's order, an
// optional member that holds no value left out or written as null as the record says, lists as arrays, a
// name of a closed set as its text, Tagged as "Name" or {"Name": text}. At the top level an empty optional is
// null and nullptr is null (a command that answers nothing).
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include "platform/json.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::json {

template <typename T>
Json write(const T& value) {
    if constexpr (std::same_as<T, Json>) {
        return value;
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return nullptr;
    } else if constexpr (is_optional<T>) {
        return value ? write(*value) : Json(nullptr);
    } else if constexpr (is_list<T>) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(write(element));
        return out;
    } else if constexpr (DescribedRecord<T>) {
        constexpr Absent absent = description<T>().absent;
        Json out = Json::object();
        // A table names each member once (fields.hpp), so members go straight to the end, without a look
        // along those already written, into room made for all of them at once.
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(std::tuple_size_v<decltype(description<T>().fields)>);
        each_field<T>([&]<typename M>(const Field<T, M>& f) {
            const M& member = value.*f.member;
            if constexpr (is_optional<M>) {
                if (!member && absent == Absent::left_out) return true;
            }
            members.emplace_back(std::string(f.name), write(member));
            return true;
        });
        return out;
    } else if constexpr (DescribedNames<T>) {
        return std::string(name_of(value).name);
    } else if constexpr (is_tagged<T>) {
        const auto name = name_of(value.kind);
        if (!name.carries_text) return std::string(name.name);
        return Json::object({{std::string(name.name), value.text}});
    } else {
        return Json(value);  // text, boolean, number
    }
}

}  // namespace tarnwick::json
