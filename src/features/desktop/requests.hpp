#pragma once
// A record asked for from outside the window — the command line, the tray, a reminder's "終了を記録" —
// checked as the time clock's record dialog checks it, against the state the page last published: the
// category must be one it lists, the action one its buttons offer in its state, a one-shot value at least 0,
// and a memo of at most 255 characters (counted as the dialog counts them, in code points). Pure.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "features/tray/records.hpp"

namespace tarnwick::features::desktop {

struct RecordRequest {
    std::string action;
    // The command line names the category; the tray and the reminders know its id.
    std::string category_name;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> memo;
    std::optional<double> value;
};

// What passed the checks: the category as published, and what `record` is to be sent.
struct CheckedRecord {
    tray::PublishedCategory category;
    std::string action;
    std::optional<std::string> memo;  // none when empty, as the dialog sends it
    std::optional<double> value;      // only for a one-shot category
    std::optional<std::string> user_id;
};

inline constexpr std::size_t kMemoMaxLength = 255;

// The first check the request fails, as the text the user is shown.
std::expected<CheckedRecord, std::string> check_record(const tray::ClockState& state, const RecordRequest& request);

// The action's label in the dialog's title and completion text: "in" → "開始", "break" → "休憩開始",
// "back" → "休憩終了", "out" → "終了", "log" → "記録"; anything else as itself.
std::string_view action_label(std::string_view action);

// The text is a memo's: its length in code points (bytes that are not UTF-8 count one each).
std::size_t memo_length(std::string_view memo);

}  // namespace tarnwick::features::desktop
