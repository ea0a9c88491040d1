#pragma once
// Named events pushed from commands to the UI ("auth-success", "auth-error").
#include <string_view>

#include "platform/json.hpp"

namespace tarnwick::platform {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace tarnwick::platform
