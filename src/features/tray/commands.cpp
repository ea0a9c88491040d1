/*
 * Takes the clock state sent by the page, checks it and publishes it onto the board with the time
 * of arrival.
 */
#include "features/tray/commands.hpp"

#include "features/tray/messages.hpp"
#include "features/tray/records.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::tray {
namespace {

namespace msg = messages;
using bridge::Answer;
constexpr std::string_view T = "quorvel_lib::features::tray::commands";

// A state with an invalid member is refused before it reaches the board, so readers keep the
// previous one.
Answer<std::nullptr_t> publish_clock_state(ClockBoard& board, const PublishArgs& a, platform::Context& ctx) {
    if (auto invalid = invalid_member(a.state)) {
        log::warn(T, msg::kPublishRefusedLog, *invalid);
        return std::unexpected(fmt::format(fmt::runtime(msg::kPublishRefused), *invalid));
    }
    log::debug(T, msg::kPublishedLog, a.state.signed_in, a.state.categories.size(), a.state.forgotten.size());
    board.publish(a.state, ctx.clock.now());
    return nullptr;
}

}  // namespace

bridge::CommandList commands(std::shared_ptr<ClockBoard> board) {
    // The command's lambda holds a shared_ptr copy, so the board lives at least as long as the
    // command does.
    if (!board) board = std::make_shared<ClockBoard>();
    return {
        bridge::command("publish_clock_state", [board](const PublishArgs& a, platform::Context& ctx) {
            return publish_clock_state(*board, a, ctx);
        }),
    };
}

}  // namespace tarnwick::features::tray
