#pragma once
// Named events pushed from commands to the UI ("auth-success", "auth-error").
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick::platform {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace tarnwick::platform
