#pragma once
// One description per record. A record is a plain struct; its description, beside it, names the record, says
// how the record writes an optional member that holds no value, and lists its members in the order they are
// written, each with its JSON name. The strict reader (json/read.hpp), the writer (json/write.hpp), the
// bridge's argument conversion and the UI's TypeScript types (bridge/typescript.hpp) all follow it, so a member
// is one declaration in the struct and one line in the table:
//
//     struct Category {
//         std::int64_t id = 0;
//         std::optional<std::string> color;
//     };
//     constexpr auto describe(json::Of<Category>) {
//         return json::record<Category>("Category", json::Absent::null,
//                                       json::field("id", &Category::id),
//                                       json::field("color", &Category::color));
//     }
//
// `describe` is found by argument-dependent lookup, so it is written in the record's own namespace. A member
// is required unless its type is std::optional, or its line says that an absent one keeps the struct's default
// (`json::field("week_start", &Preferences::week_start, json::Presence::defaulted)`: a file written before the
// member existed still reads; the writer writes it like any other, so TypeScript has it always present).
// Command arguments (bridge/args.hpp) take every key that is not optional as required. Member types:
// std::string, bool, the integer types, double, Json (any value), another described record, std::vector of any
// of these, std::optional of any of these, and (in records that are written, not read) a described set of
// names (below) and Tagged. A table that leaves out a member of its struct does not compile (`complete`).
//
// A closed set of names (an enum written as its name's text) is described the same way:
//
//     constexpr auto describe(json::Of<NetworkErrorKind>) {
//         using enum NetworkErrorKind;
//         return json::names<NetworkErrorKind>("", {{Timeout, "Timeout"}, {Unknown, "Unknown"}});
//     }
#include <array>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/json.hpp"

namespace tarnwick::json {

// Names a type for `describe` (an empty tag, so that lookup finds the function in the type's namespace).
template <typename T>
struct Of {};

// How a record writes an optional member that holds no value.
enum class Absent {
    left_out,  // the member is not written
    null,      // the member is written as null
};

// Whether a member that is not std::optional must be given when the record is read.
enum class Presence {
    required,   // absent: the record is refused ("missing field `name`")
    defaulted,  // absent: the member keeps the value the struct's own initialiser gives it
};

template <typename R, typename M>
struct Field {
    std::string_view name;
    M R::*member;
    Presence presence = Presence::required;
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view name, M R::*member, Presence presence = Presence::required) {
    return {name, member, presence};
}

template <typename R, typename... M>
struct Record {
    using type = R;
    // The record's name in the reader's messages and in TypeScript. Empty: an object type without a name of
    // its own, which TypeScript writes out where it is used.
    std::string_view name;
    Absent absent;
    std::tuple<Field<R, M>...> fields;
};

template <typename R, typename... M>
constexpr Record<R, M...> record(std::string_view name, Absent absent, Field<R, M>... fields) {
    return {name, absent, {fields...}};
}

// One name of a closed set; a name that carries a text is written {"Name": text} (see Tagged).
template <typename E>
struct Name {
    E value;
    std::string_view name;
    bool carries_text = false;
};

template <typename E, std::size_t N>
struct Names {
    using type = E;
    // The TypeScript type's name. Empty: the union of the names is written out where it is used.
    std::string_view name;
    std::array<Name<E>, N> values;
};

template <typename E, std::size_t N>
constexpr Names<E, N> names(std::string_view name, const Name<E> (&values)[N]) {
    return {name, std::to_array(values)};
}

// A value of a closed set of names that may carry a text: written "Name", or {"Name": text} when its name
// carries one.
template <typename E>
struct Tagged {
    E kind{};
    std::string text = {};

    bool operator==(const Tagged&) const = default;
};

// --- what a type is --------------------------------------------------------------------------------------

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <typename T>
inline constexpr bool is_list = false;
template <typename T>
inline constexpr bool is_list<std::vector<T>> = true;

template <typename T>
inline constexpr bool is_tagged = false;
template <typename E>
inline constexpr bool is_tagged<Tagged<E>> = true;

template <typename D>
inline constexpr bool is_record_description = false;
template <typename R, typename... M>
inline constexpr bool is_record_description<Record<R, M...>> = true;

template <typename D>
inline constexpr bool is_names_description = false;
template <typename E, std::size_t N>
inline constexpr bool is_names_description<Names<E, N>> = true;

template <typename T>
concept Described = requires { describe(Of<T>{}); };

// The description of T (its `describe`).
template <Described T>
constexpr auto description() {
    return describe(Of<T>{});
}

template <typename T>
concept DescribedRecord = Described<T> && is_record_description<decltype(describe(Of<T>{}))>;

template <typename T>
concept DescribedNames = Described<T> && is_names_description<decltype(describe(Of<T>{}))>;

namespace detail {

// Converts to any member type: T{AnyMember{}, ...} compiles for as many initialisers as T has members. It is
// only ever asked about, never called; clang wants a body all the same for types without linkage.
struct AnyMember {
    template <typename U>
    [[noreturn]] operator U() const {
        std::abort();
    }
};

template <typename T, typename... A>
constexpr std::size_t member_count() {
    if constexpr (requires { T{A{}..., AnyMember{}}; }) return member_count<T, A..., AnyMember>();
    else return sizeof...(A);
}

}  // namespace detail

// Whether R's table lists as many members as R has: a member added to the struct but not to the table is a
// member the program would silently never read or write.
template <DescribedRecord R>
constexpr bool complete() {
    return std::tuple_size_v<decltype(description<R>().fields)> == detail::member_count<R>();
}

// Whether R's table names each member once: the writer appends members without looking for one of the same
// name, and the reader would read a repeated name into two members.
template <DescribedRecord R>
constexpr bool names_unique() {
    return std::apply(
        [](const auto&... fields) {
            const std::array<std::string_view, sizeof...(fields)> names{fields.name...};
            for (std::size_t i = 0; i < names.size(); ++i)
                for (std::size_t j = i + 1; j < names.size(); ++j)
                    if (names[i] == names[j]) return false;
            return true;
        },
        description<R>().fields);
}

// Calls f(field) for every member of R's table, in order, while f returns true.
template <DescribedRecord R, typename F>
constexpr bool each_field(F&& f) {
    static_assert(complete<R>(), "the record's table does not list every member of its struct");
    static_assert(names_unique<R>(), "the record's table names a member twice");
    return std::apply([&](const auto&... fields) { return (... && f(fields)); }, description<R>().fields);
}

// The name a value of a closed set is written as, and whether it carries a text.
template <DescribedNames E>
constexpr Name<E> name_of(E value) {
    constexpr auto d = description<E>();
    for (const auto& n : d.values)
        if (n.value == value) return n;
    return d.values.front();  // only for a value the table forgot: each set lists all of its values
}

}  // namespace tarnwick::json
