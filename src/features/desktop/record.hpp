#pragma once
// Recording a checked request as the time clock's record dialog does once its fields have passed: a session
// token must be stored and a base URL configured, then `record` goes through the registry with the dialog's
// arguments. The answer is the dialog's completion text, or the text its error area would show. Runs on a
// worker: it waits for the backend.
#include <expected>
#include <string>

#include "bridge/registry.hpp"
#include "features/desktop/requests.hpp"

namespace tarnwick::features::desktop {

std::expected<std::string, std::string> record_checked(const bridge::Registry& registry, platform::Context& ctx,
                                                       const CheckedRecord& record);

// Whether a failure's text speaks of network trouble, by the words the time clock's texts take for it.
bool is_network_error(std::string_view text);

}  // namespace tarnwick::features::desktop
