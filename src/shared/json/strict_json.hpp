#pragma once
// Strict reading of backend answers into records: required members present with their type (null
// refused), optional members missing or null, unknown members ignored. The answer's text is parsed once by
// the API client, which notes a member named twice; the backend call path refuses such an answer.
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

namespace tarnwick::json_read {

// The name a reader uses for a JSON type in its messages ("a string", "i64", "f64", "a boolean", ...).
template <typename T>
constexpr std::string_view type_name();
template <> constexpr std::string_view type_name<std::string>() { return "a string"; }
template <> constexpr std::string_view type_name<std::int64_t>() { return "i64"; }
template <> constexpr std::string_view type_name<double>() { return "f64"; }
template <> constexpr std::string_view type_name<bool>() { return "a boolean"; }

// Reads the members of one object. The first problem is kept; later reads then return defaults, so a
// record reader can read every member and check ok() once at the end.
class ObjectReader {
public:
    ObjectReader(const Json& value, std::string_view record);

    template <typename T>
    T required(const std::string& name) {
        const Json* v = member(name);
        if (!v) {
            fail(fmt_missing(name));
            return T{};
        }
        return convert<T>(*v, name).value_or(T{});
    }

    template <typename T>
    std::optional<T> optional(const std::string& name) {
        const Json* v = member(name);
        if (!v || v->is_null()) return std::nullopt;
        return convert<T>(*v, name);
    }

    // A member holding an object, read by `read` (a function of ObjectReader& returning the record).
    template <typename F>
    auto optional_object(const std::string& name, F read) -> std::optional<decltype(read(std::declval<ObjectReader&>()))> {
        const Json* v = member(name);
        if (!v || v->is_null()) return std::nullopt;
        ObjectReader inner(*v, name);
        auto record = read(inner);
        if (!inner.ok()) {
            fail(inner.error());
            return std::nullopt;
        }
        return record;
    }

    // A member holding a list of plain values (strings, numbers, booleans); one bad element spoils the list.
    template <typename T>
    std::vector<T> required_values(const std::string& name) {
        const Json* v = member(name);
        if (!v) {
            fail(fmt_missing(name));
            return {};
        }
        if (!v->is_array()) {
            fail(fmt_type(*v, "a sequence", name));
            return {};
        }
        std::vector<T> out;
        out.reserve(v->size());
        for (const auto& element : *v) {
            auto value = convert<T>(element, name);
            if (!value) return {};
            out.push_back(std::move(*value));
        }
        return out;
    }

    // A member holding a list of objects; one bad element spoils the whole list.
    template <typename F>
    auto optional_list(const std::string& name, F read)
        -> std::optional<std::vector<decltype(read(std::declval<ObjectReader&>()))>> {
        using Record = decltype(read(std::declval<ObjectReader&>()));
        const Json* v = member(name);
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_array()) {
            fail(fmt_type(*v, "a sequence", name));
            return std::nullopt;
        }
        std::vector<Record> out;
        out.reserve(v->size());
        for (const auto& element : *v) {
            ObjectReader inner(element, name);
            auto record = read(inner);
            if (!inner.ok()) {
                fail(inner.error());
                return std::nullopt;
            }
            out.push_back(std::move(record));
        }
        return out;
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    const Json* member(const std::string& name) const;
    void fail(std::string message);
    std::string fmt_missing(const std::string& name) const;
    std::string fmt_type(const Json& v, std::string_view expected, const std::string& name) const;

    template <typename T>
    std::optional<T> convert(const Json& v, const std::string& name) {
        bool fits = false;
        if constexpr (std::same_as<T, std::string>) fits = v.is_string();
        else if constexpr (std::same_as<T, bool>) fits = v.is_boolean();
        else if constexpr (std::same_as<T, std::int64_t>)
            fits = v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX);
        else if constexpr (std::same_as<T, double>) fits = v.is_number();
        if (!fits) {
            fail(fmt_type(v, type_name<T>(), name));
            return std::nullopt;
        }
        return v.get<T>();
    }

    const Json& value_;
    std::string record_;
    std::string error_;
};

// Reads a whole record with `read`, or gives the reader's message.
template <typename F>
auto read_record(const Json& value, std::string_view record, F read)
    -> std::expected<decltype(read(std::declval<ObjectReader&>())), std::string> {
    ObjectReader reader(value, record);
    auto out = read(reader);
    if (!reader.ok()) return std::unexpected(reader.error());
    return out;
}

}  // namespace tarnwick::json_read
