#include "bridge/registry.hpp"

#include <exception>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick::bridge {
namespace {

constexpr std::string_view kTarget = "quorvel_lib::bridge";

}  // namespace

namespace detail {

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command, key);
}

std::string bad_argument(std::string_view command, std::string_view key, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string mismatch(const Json& value, json::Mismatch why, std::string_view expected) {
    return fmt::format("{}: {}, expected {}", why == json::Mismatch::range ? "invalid value" : "invalid type", json::shown(value),
                       expected);
}

}  // namespace detail

void Registry::add(Command command) {
    if (auto it = index_.find(command.name); it != index_.end()) {
        // The name is unchanged, so the index still points at the right slot: adding a, b, then a
        // again replaces slot 0 and leaves b in slot 1.
        commands_[it->second] = std::move(command);
        return;
    }
    // Done before push_back, while the size is still the new command's position and its name has
    // not been moved away.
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
