#pragma once
// The UI's typed command list (ui/src/lib/commands.ts), written from the registry: every command with the
// TypeScript types of its arguments and its answer, and a declaration of every named type they refer to. The
// types follow the descriptions of json/fields.hpp: a record is an interface (an optional member left out is
// `name?: T`, one written as null is `name: T | null`), a set of names a union of string literals ({ Name:
// string } for a name that carries a text), a list `T[]`.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "shared/json/fields.hpp"

namespace tarnwick::bridge {
class Registry;
}

namespace tarnwick::bridge::typescript {

// The named types a command list refers to, each declared once, in the order they are first met (a record's
// member types before the record).
class Declarations {
public:
    bool has(std::string_view name) const;
    // `declaration` without "export": "interface X {...}" or "type X = ...;".
    void add(std::string_view name, std::string declaration);
    const std::vector<std::string>& all() const { return declarations_; }

private:
    std::vector<std::string> names_;
    std::vector<std::string> declarations_;
};

namespace detail {

std::string indentation(int depth);
// "type Name = A | B;" on one line when it fits, else one member of the union per line.
std::string union_declaration(std::string_view name, const std::vector<std::string>& members);

template <typename T>
std::string type(Declarations& d, int depth);

template <json::DescribedRecord R>
std::string object_type(Declarations& d, int depth) {
    constexpr auto absent = json::description<R>().absent;
    std::string out = "{\n";
    json::each_field<R>([&]<typename M>(const json::Field<R, M>& f) {
        out += indentation(depth + 1);
        if constexpr (json::is_optional<M>) {
            if (absent == json::Absent::left_out)
                out += fmt::format("{}?: {};\n", f.name, type<typename M::value_type>(d, depth + 1));
            else
                out += fmt::format("{}: {};\n", f.name, type<M>(d, depth + 1));
        } else {
            out += fmt::format("{}: {};\n", f.name, type<M>(d, depth + 1));
        }
        return true;
    });
    return out + indentation(depth) + "}";
}

template <typename E>
std::string names_type(Declarations& d) {
    constexpr auto described = json::description<E>();
    std::vector<std::string> members;
    for (const auto& n : described.values)
        members.push_back(n.carries_text ? fmt::format("{{ {}: string }}", n.name) : fmt::format("'{}'", n.name));
    if (described.name.empty()) return fmt::format("{}", fmt::join(members, " | "));
    if (!d.has(described.name)) d.add(described.name, union_declaration(described.name, members));
    return std::string(described.name);
}

// Whether T's type, written in place, is a union that needs parentheses before "[]".
template <typename T>
constexpr bool is_bare_union() {
    if constexpr (json::is_optional<T>) return true;
    else if constexpr (json::DescribedNames<T>) return json::description<T>().name.empty();
    else if constexpr (json::is_tagged<T>) return is_bare_union<decltype(T::kind)>();
    else return false;
}

template <typename T>
std::string type(Declarations& d, int depth) {
    if constexpr (std::same_as<T, std::string>) {
        return "string";
    } else if constexpr (std::same_as<T, bool>) {
        return "boolean";
    } else if constexpr (std::integral<T> || std::floating_point<T>) {
        return "number";
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return "null";
    } else if constexpr (std::same_as<T, Json>) {
        return "unknown";
    } else if constexpr (json::is_optional<T>) {
        return type<typename T::value_type>(d, depth) + " | null";
    } else if constexpr (json::is_list<T>) {
        using E = typename T::value_type;
        auto element = type<E>(d, depth);
        return is_bare_union<E>() ? fmt::format("({})[]", element) : element + "[]";
    } else if constexpr (json::DescribedRecord<T>) {
        constexpr auto name = json::description<T>().name;
        if (name.empty()) return object_type<T>(d, depth);
        if (!d.has(name)) {
            auto body = object_type<T>(d, 0);  // declares the member types first
            d.add(name, fmt::format("interface {} {}", name, body));
        }
        return std::string(name);
    } else if constexpr (json::DescribedNames<T>) {
        return names_type<T>(d);
    } else if constexpr (json::is_tagged<T>) {
        return names_type<decltype(T::kind)>(d);
    } else {
        static_assert(sizeof(T) == 0, "a type without a TypeScript form");
    }
}

}  // namespace detail

// T as the UI's types name it, declaring the named types it refers to.
template <typename T>
std::string type(Declarations& d) {
    return detail::type<T>(d, 0);
}

namespace detail {

// A record argument is an object the UI hands on as it got it; the bridge reads it strictly.
template <typename T>
std::string argument_type() {
    if constexpr (json::DescribedRecord<T>) {
        return "Record<string, unknown>";
    } else {
        Declarations none;  // plain types name nothing
        return type<T>(none, 0);
    }
}

}  // namespace detail

// A command's arguments as one object type on one line: "{ id: number; memo?: string | null; }".
template <json::DescribedRecord A>
std::string arguments() {
    std::string out;
    json::each_field<A>([&]<typename M>(const json::Field<A, M>& f) {
        if constexpr (json::is_optional<M>)
            out += fmt::format(" {}?: {} | null;", f.name, detail::argument_type<typename M::value_type>());
        else
            out += fmt::format(" {}: {};", f.name, detail::argument_type<M>());
        return true;
    });
    return out.empty() ? "Record<string, never>" : "{" + out + " }";
}

// The whole file: the declarations, then the commands in registration order.
std::string command_list(const Registry& registry);

}  // namespace tarnwick::bridge::typescript
