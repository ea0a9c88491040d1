#include "bridge/registry.hpp"

#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick::bridge {
namespace {

constexpr std::string_view kTarget = "quorvel_lib::bridge";

using json::shown;

std::string_view expected_name(ArgType t) {
    switch (t) {
        case ArgType::string: return "a string";
        case ArgType::i64: return "i64";
        case ArgType::i32: return "i32";
        case ArgType::u16: return "u16";
        case ArgType::number: return "f64";
        case ArgType::boolean: return "a boolean";
        case ArgType::object: return "a map";
    }
    return "a value";
}

// Converts one present, non-null value; the error is the conversion detail.
std::expected<Json, std::string> convert(const Json& v, ArgType type) {
    auto wrong_type = [&] { return std::unexpected(fmt::format("invalid type: {}, expected {}", shown(v), expected_name(type))); };
    auto out_of_range = [&] { return std::unexpected(fmt::format("invalid value: {}, expected {}", shown(v), expected_name(type))); };
    auto integer_in = [&](std::int64_t lo, std::int64_t hi) -> std::expected<Json, std::string> {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(hi)) return out_of_range();
            return Json(static_cast<std::int64_t>(u));
        }
        if (!v.is_number_integer()) return wrong_type();
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) return out_of_range();
        return Json(i);
    };
    switch (type) {
        case ArgType::string:
            if (!v.is_string()) return wrong_type();
            return v;
        case ArgType::i64:
            return integer_in(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
        case ArgType::i32:
            return integer_in(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        case ArgType::u16: return integer_in(0, 65535);
        case ArgType::number:
            if (!v.is_number()) return wrong_type();
            return Json(v.get<double>());
        case ArgType::boolean:
            if (!v.is_boolean()) return wrong_type();
            return v;
        case ArgType::object:
            if (!v.is_object()) return wrong_type();
            return v;
    }
    return wrong_type();
}

// The TypeScript object type of legacy declarations.
std::string_view ts_type(ArgType type) {
    switch (type) {
        case ArgType::string: return "string";
        case ArgType::i64:
        case ArgType::i32:
        case ArgType::u16:
        case ArgType::number: return "number";
        case ArgType::boolean: return "boolean";
        case ArgType::object: return "Record<string, unknown>";
    }
    return "unknown";
}

std::string ts_args(const std::vector<ArgSpec>& specs) {
    if (specs.empty()) return "Record<string, never>";
    std::string out = "{";
    for (const auto& spec : specs) {
        if (spec.optional) out += fmt::format(" {}?: {} | null;", spec.key, ts_type(spec.type));
        else out += fmt::format(" {}: {};", spec.key, ts_type(spec.type));
    }
    return out + " }";
}

}  // namespace

namespace detail {

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command, key);
}

std::string bad_argument(std::string_view command, std::string_view key, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string mismatch(const Json& value, json::Mismatch why, std::string_view expected) {
    return fmt::format("{}: {}, expected {}", why == json::Mismatch::range ? "invalid value" : "invalid type", shown(value),
                       expected);
}

}  // namespace detail

Command::Command(std::string command, std::vector<ArgSpec> args, std::function<Result(const Args&, platform::Context&)> handler,
                 std::string result)
    : name(std::move(command)), args_type(ts_args(args)) {
    run = [command = name, args = std::move(args), handler = std::move(handler)](const Json& raw,
                                                                                 platform::Context& ctx) -> Result {
        auto converted = convert_args(command, args, raw);
        if (!converted) return std::unexpected(converted.error());
        return handler(*converted, ctx);
    };
    result_type = [result = result.empty() ? std::string("unknown") : std::move(result)](typescript::Declarations&) {
        return result;
    };
}

std::expected<Args, std::string> convert_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                              const Json& raw) {
    Json values = Json::object();
    for (const auto& spec : specs) {
        const Json* v = nullptr;
        if (raw.is_object()) {
            if (auto it = raw.find(spec.key); it != raw.end()) v = &*it;
        }
        if (!v || v->is_null()) {
            if (spec.optional) continue;
            if (!v)
                return std::unexpected(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                                   spec.key, command, command, spec.key));
        }
        auto converted = convert(*v, spec.type);
        if (!converted)
            return std::unexpected(
                fmt::format("invalid args `{}` for command `{}`: {}", spec.key, command, converted.error()));
        values[spec.key] = std::move(*converted);
    }
    return Args(std::move(values));
}

void Registry::add(Command command) {
    if (auto it = index_.find(command.name); it != index_.end()) {
        commands_[it->second] = std::move(command);
        return;
    }
    index_.emplace(command.name, commands_.size());
    commands_.push_back(std::move(command));
}

bool Registry::contains(std::string_view name) const { return index_.find(name) != index_.end(); }

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& command : commands_) out.push_back(command.name);
    return out;
}

Result Registry::call(std::string_view name, const Json& args, platform::Context& ctx) const {
    auto it = index_.find(name);
    if (it == index_.end()) {
        log::debug(kTarget, "unknown command: {}", name);
        return std::unexpected(fmt::format("Command {} not found", name));
    }
    const Command& command = commands_[it->second];
    log::debug(kTarget, "command invoked: {}", name);
    try {
        return command.run(args, ctx);
    } catch (const std::exception& e) {
        // A command must not take the process down; its caller gets the failure as text.
        log::error(kTarget, "command {} failed unexpectedly: {}", name, e.what());
        return std::unexpected(fmt::format("内部エラー: {}", e.what()));
    }
}

}  // namespace tarnwick::bridge
