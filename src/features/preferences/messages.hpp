#pragma once
// Texts of the user's preferences. The settings dialog shows the refusals and the warning as they are.
#include <string_view>

namespace tarnwick::features::preferences::messages {

// A value out of range, naming the field as the settings dialog labels it.
inline constexpr std::string_view kDayBoundary = "日付の区切りは00:00から23:59の時刻で入力してください";
inline constexpr std::string_view kDailyTarget = "1日の所定労働時間は0時間から24時間の範囲で入力してください";
inline constexpr std::string_view kWeeklyTarget = "1週間の所定労働時間は0時間から168時間の範囲で入力してください";
inline constexpr std::string_view kWeekStart = "週の始まりは月曜日から日曜日のいずれかを選んでください";
inline constexpr std::string_view kExcludedId = "勤務時間に含めないカテゴリーの指定が正しくありません";
inline constexpr std::string_view kExcludedTwice = "勤務時間に含めないカテゴリーが重複しています";
inline constexpr std::string_view kExcludedTooMany = "勤務時間に含めないカテゴリーは1000件までにしてください";
inline constexpr std::string_view kForgottenClockOut = "打刻忘れの通知は1時間から72時間の範囲で入力してください";
inline constexpr std::string_view kReminderTime = "リマインダーの時刻は00:00から23:59の時刻で入力してください";
inline constexpr std::string_view kReminderAfter = "リマインダーの経過時間は1時間から24時間の範囲で入力してください";
inline constexpr std::string_view kIdleMinutes = "離席とみなす時間は1分から240分の範囲で入力してください";

// The file could not be used: the defaults are in use until the user saves.
inline constexpr std::string_view kUnreadable =
    "設定ファイルを読み込めないため、既定の設定を使用しています（{}）。保存すると設定ファイルを置き換えます。";
inline constexpr std::string_view kSaveFailed = "設定を保存できませんでした: {}";

// Details of the failures
inline constexpr std::string_view kParseError = "JSON パース エラー: {}";
inline constexpr std::string_view kFileError = "ファイル操作エラー: {}";

// Log lines
inline constexpr std::string_view kLoadPath = "load_preferences: 設定ファイルパス = {}";
inline constexpr std::string_view kLoadMissing = "load_preferences: 設定ファイルがないため既定の設定を使用します";
inline constexpr std::string_view kLoadUnreadable = "load_preferences: {} を読み込めないため既定の設定を使用します - {}";
inline constexpr std::string_view kSaveWritten = "save_preferences: {} に書き込みました";
inline constexpr std::string_view kSetRefused = "set_preferences: 保存しませんでした - {}";

}  // namespace tarnwick::features::preferences::messages
