#pragma once
// Declared command arguments and their converted values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace tarnwick::bridge {

enum class ArgType {
    string,
    i64,      // 64-bit signed integer
    i32,      // 32-bit signed integer
    u16,      // 0..65535
    number,   // 64-bit float; integers are accepted
    boolean,
    object,   // a JSON object (a record the command reads itself)
};

struct ArgSpec {
    std::string key;  // camelCase, as the UI sends it
    ArgType type;
    bool optional = false;  // absent or null means no value
};

// Declarations as features write them: arg("id", ArgType::i64), opt_arg("memo", ArgType::string).
inline ArgSpec arg(std::string key, ArgType type) { return {std::move(key), type, false}; }
inline ArgSpec opt_arg(std::string key, ArgType type) { return {std::move(key), type, true}; }

// Arguments after conversion: only declared keys, optional ones only when they carry a value.
// The accessors assume the registry has checked the declaration; a mismatch is a programming error.
class Args {
public:
    Args() = default;
    explicit Args(Json values) : values_(std::move(values)) {}

    bool has(const std::string& key) const { return values_.contains(key); }
    const std::string& str(const std::string& key) const { return values_.at(key).get_ref<const std::string&>(); }
    std::int64_t i64(const std::string& key) const { return values_.at(key).get<std::int64_t>(); }
    std::int32_t i32(const std::string& key) const { return values_.at(key).get<std::int32_t>(); }
    double number(const std::string& key) const { return values_.at(key).get<double>(); }
    bool boolean(const std::string& key) const { return values_.at(key).get<bool>(); }
    const Json& object(const std::string& key) const { return values_.at(key); }

    std::optional<std::string> opt_str(const std::string& key) const { return opt<std::string>(key); }
    std::optional<std::int64_t> opt_i64(const std::string& key) const { return opt<std::int64_t>(key); }
    std::optional<std::int32_t> opt_i32(const std::string& key) const { return opt<std::int32_t>(key); }
    std::optional<std::uint16_t> opt_u16(const std::string& key) const { return opt<std::uint16_t>(key); }
    std::optional<double> opt_number(const std::string& key) const { return opt<double>(key); }

    const Json& values() const { return values_; }

private:
    template <typename T>
    std::optional<T> opt(const std::string& key) const {
        if (!has(key)) return std::nullopt;
        return values_.at(key).get<T>();
    }
    Json values_ = Json::object();
};

}  // namespace tarnwick::bridge
