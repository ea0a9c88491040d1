#pragma once
// What the page's "saveFile" message asks and what it is answered, apart from the dialog that asks the user
// where: the request {"suggestedName": …, "content": …}, and the answers {"saved": path}, {"cancelled": true}
// or {"error": text}.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "platform/json.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::hosts::window {

struct SaveRequest {
    std::string suggested_name;
    std::string content;
};
constexpr auto describe(json::Of<SaveRequest>) {
    return json::record<SaveRequest>("save request", json::Absent::null,
                                     json::field("suggestedName", &SaveRequest::suggested_name),
                                     json::field("content", &SaveRequest::content));
}

// Both members are required strings; anything else is refused with the reader's text.
std::expected<SaveRequest, std::string> read_save_request(std::string_view text);

// Writes `content` to `path` (platform::write_chosen_file) and gives the page's answer, logged either way.
Json save_to(const std::filesystem::path& path, std::string_view content);

// A test driving the window cannot click a native dialog. Only in a window started with --automation does
// TARNWICK_AUTOMATION_SAVE_PATH, when set and not empty, name the path the dialog answers with; a normal
// start never reads it.
std::optional<std::filesystem::path> automation_save_path(const platform::Env& env, bool automation);

}  // namespace tarnwick::hosts::window
