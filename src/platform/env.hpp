#pragma once
// Read access to environment variables, injectable so that tests never touch the process environment.
#include <map>
#include <optional>
#include <string>

namespace tarnwick::platform {

class Env {
public:
    virtual ~Env() = default;
    // The variable's value, or nothing when unset. The empty text is a value.
    virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The real process environment.
class ProcessEnv final : public Env {
public:
    std::optional<std::string> get(const std::string& name) const override;
};

// A fixed set of variables (tests, tools).
class MapEnv final : public Env {
public:
    MapEnv() = default;
    explicit MapEnv(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
    std::optional<std::string> get(const std::string& name) const override;
    void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
    void unset(const std::string& name) { vars_.erase(name); }

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace tarnwick::platform
