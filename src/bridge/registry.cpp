#include "bridge/registry.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick::bridge {
namespace {

constexpr std::string_view kTarget = "quorvel_lib::bridge";

// Describes a value the way the conversion errors name it: `string "abc"`, `integer `5``, ...
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case json::value_t::string: return fmt::format("string {}", v.dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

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
std::expected<json, std::string> convert(const json& v, ArgType type) {
    auto wrong_type = [&] { return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected_name(type))); };
    auto out_of_range = [&] { return std::unexpected(fmt::format("invalid value: {}, expected {}", describe(v), expected_name(type))); };
    auto integer_in = [&](std::int64_t lo, std::int64_t hi) -> std::expected<json, std::string> {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(hi)) return out_of_range();
            return json(static_cast<std::int64_t>(u));
        }
        if (!v.is_number_integer()) return wrong_type();
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) return out_of_range();
        return json(i);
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
            return json(v.get<double>());
        case ArgType::boolean:
            if (!v.is_boolean()) return wrong_type();
            return v;
        case ArgType::object:
            if (!v.is_object()) return wrong_type();
            return v;
    }
    return wrong_type();
}

}  // namespace

std::expected<Args, std::string> convert_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                              const json& raw) {
    json values = json::object();
    for (const auto& spec : specs) {
        const json* v = nullptr;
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
    auto name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
}

bool Registry::contains(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : commands_) out.push_back(name);
    return out;
}

Result Registry::call(std::string_view name, const json& args, platform::Context& ctx) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        log::debug(kTarget, "unknown command: {}", name);
        return std::unexpected(fmt::format("Command {} not found", name));
    }
    log::debug(kTarget, "command invoked: {}", name);
    auto converted = convert_args(name, it->second.args, args);
    if (!converted) return std::unexpected(converted.error());
    try {
        return it->second.run(*converted, ctx);
    } catch (const std::exception& e) {
        // A command must not take the process down; its caller gets the failure as text.
        log::error(kTarget, "command {} failed unexpectedly: {}", name, e.what());
        return std::unexpected(fmt::format("内部エラー: {}", e.what()));
    }
}

namespace {
constexpr std::size_t kWarmWorkers = 8;
}

TaskRunner::~TaskRunner() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    stopping_ = true;
    ready_.notify_all();
    exited_.wait(lock, [this] { return workers_ == 0; });
}

void TaskRunner::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    ++running_;
    queue_.push_back(std::move(task));
    if (queue_.size() > waiting_) {
        ++workers_;
        std::thread([this] { work(); }).detach();
    } else {
        ready_.notify_one();
    }
}

void TaskRunner::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        --waiting_;
        if (queue_.empty()) break;  // stopping
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
        if (waiting_ >= kWarmWorkers) break;
    }
    if (--workers_ == 0) exited_.notify_all();
}

void TaskRunner::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

void dispatch(const Registry& registry, platform::Context& ctx, TaskRunner& tasks, std::string name, json args,
              std::function<void(Result)> done) {
    tasks.spawn([&registry, &ctx, name = std::move(name), args = std::move(args), done = std::move(done)] {
        done(registry.call(name, args, ctx));
    });
}

}  // namespace tarnwick::bridge
