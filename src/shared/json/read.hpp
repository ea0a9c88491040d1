#pragma once
// Strict reading of a JSON value into a described record (json/fields.hpp), the rule every record of the
// program is read by: required members present with their type (null refused), optional members missing or
// null, defaulted members missing (left at the struct's default) or present with their type (null refused),
// unknown members ignored, one bad element spoiling a whole list. The first problem in the table's order
// is the error, in the words callers see in failure texts:
//   "missing field `name`"
//   "invalid type: integer `7`, expected a string (field `name`)"
//   "invalid type: sequence, expected struct Box"   (the value, or a member's value, is not an object; a
//                                                    member names itself here, not its record)
// A member named twice cannot be seen in a parsed value: the parser refuses it (json/parse.hpp), or notes it
// for the caller to refuse (the backend call path does).
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::json {

// A value as the messages show it: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map".
std::string shown(const Json& value);

// The name a message gives the type it expected ("a string", "i64", "f64", "a boolean", ...).
template <typename T>
constexpr std::string_view expected_name() {
    if constexpr (std::same_as<T, std::string>) return "a string";
    else if constexpr (std::same_as<T, bool>) return "a boolean";
    else if constexpr (std::same_as<T, double>) return "f64";
    else if constexpr (std::same_as<T, std::int64_t>) return "i64";
    else if constexpr (std::same_as<T, std::int32_t>) return "i32";
    else if constexpr (std::same_as<T, std::uint16_t>) return "u16";
    else if constexpr (std::same_as<T, std::uint32_t>) return "u32";
    else if constexpr (std::same_as<T, std::uint64_t>) return "u64";
    else if constexpr (is_list<T>) return "a sequence";
    else static_assert(sizeof(T) == 0, "not a plain JSON value type");
}

// Why a plain value (text, boolean, number) is not one of type T.
enum class Mismatch {
    type,   // a value of another kind ("invalid type")
    range,  // an integer outside T's range ("invalid value")
};

// A plain value as T: a string, a boolean, an integer in T's range, or any number for a double.
template <typename T>
std::expected<T, Mismatch> plain(const Json& v) {
    if constexpr (std::same_as<T, std::string>) {
        if (!v.is_string()) return std::unexpected(Mismatch::type);
        return v.get<std::string>();
    } else if constexpr (std::same_as<T, bool>) {
        if (!v.is_boolean()) return std::unexpected(Mismatch::type);
        return v.get<bool>();
    } else if constexpr (std::same_as<T, double>) {
        if (!v.is_number()) return std::unexpected(Mismatch::type);
        return v.get<double>();
    } else if constexpr (std::integral<T>) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::unexpected(Mismatch::range);
            return static_cast<T>(u);
        }
        if (!v.is_number_integer()) return std::unexpected(Mismatch::type);
        const auto i = v.get<std::int64_t>();
        if (std::cmp_less(i, std::numeric_limits<T>::min()) || std::cmp_greater(i, std::numeric_limits<T>::max()))
            return std::unexpected(Mismatch::range);
        return static_cast<T>(i);
    } else {
        static_assert(sizeof(T) == 0, "not a plain JSON value type");
    }
}

namespace detail {

std::string missing(std::string_view member);
std::string not_a_struct(const Json& value, std::string_view record);
std::string wrong_type(const Json& value, std::string_view expected, std::string_view member);

template <DescribedRecord R>
std::expected<R, std::string> record_as(const Json& value, std::string_view shown_name);

// The value of one member (present, perhaps null) as T. Nested records and their list elements name the
// member in their messages.
template <typename T>
std::expected<T, std::string> member_value(const Json& v, std::string_view member) {
    if constexpr (std::same_as<T, Json>) {
        return v;
    } else if constexpr (DescribedRecord<T>) {
        return record_as<T>(v, member);
    } else if constexpr (is_list<T>) {
        using E = typename T::value_type;
        if (!v.is_array()) return std::unexpected(wrong_type(v, "a sequence", member));
        T out;
        out.reserve(v.size());
        for (const auto& element : v) {
            auto read = member_value<E>(element, member);
            if (!read) return std::unexpected(std::move(read.error()));
            out.push_back(std::move(*read));
        }
        return out;
    } else {
        // A number out of range reads as a value of the wrong type here, as these messages always have.
        auto read = plain<T>(v);
        if (!read) return std::unexpected(wrong_type(v, expected_name<T>(), member));
        return std::move(*read);
    }
}

template <DescribedRecord R>
std::expected<R, std::string> record_as(const Json& value, std::string_view shown_name) {
    if (!value.is_object()) return std::unexpected(not_a_struct(value, shown_name));
    R out{};
    std::string error;
    auto failed = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    each_field<R>([&]<typename M>(const Field<R, M>& f) {
        auto it = value.find(f.name);
        const bool given = it != value.end();
        if constexpr (is_optional<M>) {
            if (!given || it->is_null()) return true;
            auto read = member_value<typename M::value_type>(*it, f.name);
            if (!read) return failed(std::move(read.error()));
            out.*f.member = std::move(*read);
        } else {
            if (!given) return f.presence == Presence::defaulted || failed(missing(f.name));
            auto read = member_value<M>(*it, f.name);
            if (!read) return failed(std::move(read.error()));
            out.*f.member = std::move(*read);
        }
        return true;
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    return out;
}

}  // namespace detail

// The record R in `value`, or the message of its first problem.
template <DescribedRecord R>
std::expected<R, std::string> read(const Json& value) {
    return detail::record_as<R>(value, description<R>().name);
}

}  // namespace tarnwick::json
