/*
 * Checks a record request against the published clock state before anything is sent, and supplies
 * the labels used in its refusals. check_record() finds one category, confirms that the action is
 * offered, then validates value and memo; the first failed check decides the text returned. What
 * passes is a CheckedRecord with its optional fields normalised.
 */
#include "features/desktop/requests.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "features/desktop/messages.hpp"

namespace tarnwick::features::desktop {

namespace msg = messages;

// An unknown action comes back unchanged, as a view of the caller's text, so it must not outlive
// the argument.
std::string_view action_label(std::string_view action) {
    if (action == "in") return msg::kActionIn;
    if (action == "break") return msg::kActionBreak;
    if (action == "back") return msg::kActionBack;
    if (action == "out") return msg::kActionOut;
    if (action == "log") return msg::kActionLog;
    return action;
}

// Counts characters of UTF-8, not bytes: "休憩a" has 7 bytes and a length of 3.
std::size_t memo_length(std::string_view memo) {
    // Every byte that does not continue a sequence starts a character.
    return static_cast<std::size_t>(
        std::ranges::count_if(memo, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

namespace {

// The type is tested before the state, so a one-shot category gets its own label whatever its
// state says.
std::string_view state_label(const tray::PublishedCategory& c) {
    if (c.category_type == "one_shot") return msg::kOneShot;
    if (c.state == "Working") return msg::kStateWorking;
    if (c.state == "OnBreak") return msg::kStateOnBreak;
    if (c.state == "Finished") return msg::kStateFinished;
    return msg::kStateNotStarted;
}

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

std::expected<CheckedRecord, std::string> check_record(const tray::ClockState& state, const RecordRequest& request) {
    if (!state.signed_in) return refuse(msg::kSignInNeeded);
    // Pointers into state.categories, valid because the state is not changed during the call.
    std::vector<const tray::PublishedCategory*> matches;
    // An id, when given, decides alone and the name is ignored.
    for (const auto& c : state.categories)
        if (request.category_id ? c.id == *request.category_id : c.name == request.category_name) matches.push_back(&c);
    const std::string named = request.category_id ? std::to_string(*request.category_id) : request.category_name;
    if (matches.empty()) return std::unexpected(fmt::format(fmt::runtime(msg::kUnknownCategory), named));
    // Two categories may share a name; refusing avoids recording to the wrong one.
    if (matches.size() > 1) return std::unexpected(fmt::format(fmt::runtime(msg::kAmbiguousCategory), named));
    const tray::PublishedCategory& category = *matches.front();
    if (std::ranges::find(category.actions, request.action) == category.actions.end())
        return std::unexpected(fmt::format(fmt::runtime(msg::kNotOffered), category.name, state_label(category),
                                           action_label(request.action)));
    const bool one_shot = category.category_type == "one_shot";
    // Zero and a missing value pass. For a timed category a value of -1 is not refused but dropped
    // below.
    if (one_shot && request.value && *request.value < 0) return refuse(msg::kValueNegative);
    // An absent memo and an empty one are treated alike: both leave as no memo.
    const std::string memo = request.memo.value_or("");
    // A memo of exactly kMemoMaxLength characters still passes.
    if (memo_length(memo) > kMemoMaxLength) return refuse(msg::kMemoTooLong);
    return CheckedRecord{category, request.action, memo.empty() ? std::nullopt : std::optional(memo),
                         one_shot ? request.value : std::nullopt, state.user_id};
}

}  // namespace tarnwick::features::desktop
