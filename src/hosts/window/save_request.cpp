/*
 * Turns the message's text into a request and the outcome of a write into the page's answer. Both
 * the dialog and the automation path end in save_to, so the page gets the same answers from
 * either.
 */
#include "hosts/window/save_request.hpp"

#include "hosts/window/messages.hpp"
#include "platform/log.hpp"
#include "platform/save_file.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"

namespace tarnwick::hosts::window {

std::expected<SaveRequest, std::string> read_save_request(std::string_view text) {
    auto parsed = json_parse::parse(text);
    // Text that is not JSON stops here with the parser's error; JSON of the wrong shape fails in
    // the read below, and the caller handles both alike.
    if (!parsed) return std::unexpected(parsed.error());
    return json::read<SaveRequest>(*parsed);
}

Json save_to(const std::filesystem::path& path, std::string_view content) {
    if (auto written = platform::write_chosen_file(path, content); !written) {
        log::warn(msg::kTarget, msg::kSaveFailedLog, written.error());
        return {{"error", std::string(msg::kSaveFailed) + written.error()}};
    }
    log::info(msg::kTarget, msg::kSavedLog, path.string());
    return {{"saved", path.string()}};
}

std::optional<std::filesystem::path> automation_save_path(const platform::Env& env, bool automation) {
    // Comes before the environment is read, so the variable has no effect on a normal start.
    if (!automation) return std::nullopt;
    auto path = env.get("TARNWICK_AUTOMATION_SAVE_PATH");
    if (!path || path->empty()) return std::nullopt;
    return *path;
}

}  // namespace tarnwick::hosts::window
