#pragma once
// A command's arguments: a struct described like a record (json/fields.hpp), one member per argument under
// the key the UI sends (camelCase):
//
//     struct DeleteArgs { std::int64_t id = 0; };
//     constexpr auto describe(json::Of<DeleteArgs>) {
//         return json::record<DeleteArgs>("DeleteArgs", json::Absent::left_out, json::field("id", &DeleteArgs::id));
//     }
//
// The registry converts the UI's object into the struct before the handler runs, key by key in the table's
// order, and answers the first bad key with the bridge's own text:
//   "invalid args `{key}` for command `{command}`: command {command} missing required key {key}"
//   "invalid args `{key}` for command `{command}`: invalid type: string \"7\", expected i64"
//   "invalid args `{key}` for command `{command}`: invalid value: integer `2147483648`, expected i32"
// An optional argument that is absent or null holds no value; keys the table does not name are ignored, and
// so is a request whose arguments are not an object (every key is then missing). A record argument must be an
// object ("expected a map") and is then read strictly (json/read.hpp), the reader's message as the detail.
// Argument types: std::string, bool, std::int64_t, std::int32_t, std::uint16_t, double (an integer is taken
// as a number), a described record, and std::optional of any of these.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.hpp"
#include "shared/json/fields.hpp"
#include "shared/json/read.hpp"

namespace tarnwick::bridge {

// The arguments of a command that takes none.
struct NoArgs {};
constexpr auto describe(json::Of<NoArgs>) { return json::record<NoArgs>("NoArgs", json::Absent::left_out); }

namespace detail {

std::string missing_key(std::string_view command, std::string_view key);
std::string bad_argument(std::string_view command, std::string_view key, std::string_view detail);
std::string mismatch(const Json& value, json::Mismatch why, std::string_view expected);

// One present value as an argument of type T; the error is the conversion detail.
template <typename T>
std::expected<T, std::string> argument(const Json& v) {
    if constexpr (json::DescribedRecord<T>) {
        if (!v.is_object()) return std::unexpected(mismatch(v, json::Mismatch::type, "a map"));
        return json::read<T>(v);
    } else {
        auto converted = json::plain<T>(v);
        if (!converted) return std::unexpected(mismatch(v, converted.error(), json::expected_name<T>()));
        return std::move(*converted);
    }
}

}  // namespace detail

// The arguments A of `command` in `raw`, or the bridge's error text for the first bad key.
template <json::DescribedRecord A>
std::expected<A, std::string> read_args(std::string_view command, const Json& raw) {
    A out{};
    std::string error;
    auto failed = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    json::each_field<A>([&]<typename M>(const json::Field<A, M>& f) {
        const Json* v = nullptr;
        if (raw.is_object()) {
            if (auto it = raw.find(f.name); it != raw.end()) v = &*it;
        }
        if constexpr (json::is_optional<M>) {
            if (!v || v->is_null()) return true;
            auto converted = detail::argument<typename M::value_type>(*v);
            if (!converted) return failed(detail::bad_argument(command, f.name, converted.error()));
            out.*f.member = std::move(*converted);
        } else {
            if (!v) return failed(detail::missing_key(command, f.name));
            auto converted = detail::argument<M>(*v);
            if (!converted) return failed(detail::bad_argument(command, f.name, converted.error()));
            out.*f.member = std::move(*converted);
        }
        return true;
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    return out;
}

}  // namespace tarnwick::bridge
