#pragma once
// Texts of the away-from-the-desk question and its log lines. The UI and the logs are read by people and
// matched by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::idle::messages {

// The question: the moment idle began (HH:MM) and the whole minutes away.
inline constexpr std::string_view kQuestion = "{}から{}分間操作がありませんでした";
inline constexpr std::string_view kKeep = "そのまま記録";
inline constexpr std::string_view kAsBreak = "休憩として記録";
inline constexpr std::string_view kEndAt = "{}で終了";  // the moment idle began (HH:MM)

// How the sleep watch names itself and its reason to logind (`systemd-inhibit --list`).
inline constexpr std::string_view kInhibitorWho = "ターンウィック";
inline constexpr std::string_view kInhibitorWhy = "離席の記録のため、スリープに入る時刻を控えます";

// The sources found at start: one INFO line.
inline constexpr std::string_view kSourcesLog = "離席の検出: 入力={}, スリープ={}";
inline constexpr std::string_view kNoSource = "なし";
inline constexpr std::string_view kNoSourcesLog = "離席の検出なし: 入力の時刻もスリープも分かりません";
inline constexpr std::string_view kSourceRefusedLog = "離席の検出に使えません: {}: {}";  // DEBUG

inline constexpr std::string_view kAwayLog = "離席を検出: {}から, category_ids={}";  // DEBUG
inline constexpr std::string_view kAskLog = "離席の確認: {}から{}分間, スリープ={}, category_ids={}";
inline constexpr std::string_view kExtendLog = "離席の確認を延長: {}から{}分間, スリープ={}, category_ids={}";
inline constexpr std::string_view kWithdrawLog = "離席の確認を取り下げ: 対象のカテゴリーが勤務中ではありません";
inline constexpr std::string_view kOffWithdrawLog = "離席の確認を取り下げ: 離席の検出がオフになりました";
inline constexpr std::string_view kAnswerLog = "離席への回答: {}, actions={}";

// Answering: the question the dialog or the notification showed is no longer open (answered in the other
// place, or withdrawn); the program cannot record here (no window program behind the bridge).
inline constexpr std::string_view kNotOpen = "この確認はすでに閉じられています";
inline constexpr std::string_view kCannotRecord = "ここでは記録できません";
inline constexpr std::string_view kBadAnswer = "answer: keep, as_break, end のいずれかを指定してください: {}";
// What the answer recorded: all on the service, some kept on the device for it, or where it stopped.
inline constexpr std::string_view kRecorded = "記録しました";
inline constexpr std::string_view kKeptOffline = "オフラインのため端末に保存しました。接続が戻ると送信されます";
inline constexpr std::string_view kRecordFailedTitle = "離席の記録に失敗しました";
inline constexpr std::string_view kNotFoundInHistory = "記録の時刻を設定できませんでした: 記録が履歴に見つかりません";
inline constexpr std::string_view kTimeNotSet = "記録の時刻を設定できませんでした: {}";

inline constexpr std::string_view kRecordedLog = "離席の回答を記録: {} {} @{} (id {})";
inline constexpr std::string_view kKeptLog = "離席の回答を端末に保存: {} {} @{} (entry {})";
inline constexpr std::string_view kRecordFailedLog = "離席の回答を記録できませんでした: {} {}: {}";

}  // namespace tarnwick::features::idle::messages
