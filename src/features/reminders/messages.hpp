#pragma once
// Texts of the reminders, shown as desktop notifications.
#include <string_view>

namespace tarnwick::features::reminders::messages {

// The category's name.
inline constexpr std::string_view kTitle = "{}の計測が続いています";
// The time of day ("20:00"), the category's name.
inline constexpr std::string_view kAtTimeBody = "{}を過ぎても「{}」の計測が続いています。終了を忘れていませんか？";
// The category's name, the hours.
inline constexpr std::string_view kLongSessionBody = "「{}」の計測を始めてから{}時間が経ちました。終了を忘れていませんか？";

// A forgotten clock-out: the category's name. Its body is the time clock's notice.
inline constexpr std::string_view kForgottenTitle = "「{}」の終了が記録されていません";

// The offline queue's entries reached the service: the count.
inline constexpr std::string_view kEntriesSentTitle = "オフラインの記録を送信しました";
inline constexpr std::string_view kEntriesSentBody = "{}件の記録をサービスに送信しました。";

inline constexpr std::string_view kRecordOutKey = "record-out";
inline constexpr std::string_view kRecordOut = "終了を記録";
inline constexpr std::string_view kShowKey = "show";
inline constexpr std::string_view kShow = "表示";

}  // namespace tarnwick::features::reminders::messages

namespace tarnwick::features::reminders::messages {

// The ledger of the reminders shown today (features/reminders/ledger).
inline constexpr std::string_view kLedgerTarget = "quorvel_lib::features::reminders::ledger";
// The file, why.
inline constexpr std::string_view kLedgerUnreadable = "{} を読み込めないため、今日のリマインダーの記録なしで始めます - {}";
inline constexpr std::string_view kLedgerNotWritten = "{} に今日のリマインダーの記録を書き込めませんでした - {}";
inline constexpr std::string_view kLedgerWritten = "{} に今日のリマインダーの記録を書き込みました";
// Reasons.
inline constexpr std::string_view kLedgerParseError = "JSON パース エラー: {}";
inline constexpr std::string_view kLedgerFileError = "ファイル操作エラー: {}";
inline constexpr std::string_view kLedgerBadDay = "日付が正しくありません: {}";
inline constexpr std::string_view kLedgerTooLarge = "記録が大きすぎます（{} バイト）";

}  // namespace tarnwick::features::reminders::messages
