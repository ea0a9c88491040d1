#pragma once
// Texts of the desktop's ways in: the command line's answers, the tray's and the reminders' results, the
// autostart entry. Where the time clock's dialog says the same thing, these are its words.
#include <array>
#include <string_view>

namespace tarnwick::features::desktop::messages {

inline constexpr std::string_view kTarget = "quorvel_lib::features::desktop";

// The time clock dialog's own texts.
inline constexpr std::string_view kValueNegative = "値は0以上で入力してください。";
inline constexpr std::string_view kMemoTooLong = "メモは255文字以内で入力してください。";
inline constexpr std::string_view kSignInNeeded = "ログインが必要です。設定画面からGoogleアカウントでログインしてください。";
inline constexpr std::string_view kNoApiConfig = "API設定が見つかりません。設定を確認してください。";
inline constexpr std::string_view kRecordFailed = "記録に失敗しました";
inline constexpr std::string_view kRecordFailedRetry = "記録に失敗しました。しばらくしてから再度お試しください。";
inline constexpr std::string_view kNetwork = "ネットワークエラーが発生しました。接続を確認してください。";
// The category's name, the action's label.
inline constexpr std::string_view kRecorded = "{}: {}を記録しました";
// The actions' labels in the dialog's title and completion text.
inline constexpr std::string_view kActionIn = "開始";
inline constexpr std::string_view kActionBreak = "休憩開始";
inline constexpr std::string_view kActionBack = "休憩終了";
inline constexpr std::string_view kActionOut = "終了";
inline constexpr std::string_view kActionLog = "記録";
// The words by which the dialog tells a failed call's text as a network failure (compared in lower case).
inline constexpr std::array<std::string_view, 12> kNetworkWords = {
    "timeout", "タイムアウト", "connect",      "接続",      "network",           "ネットワーク",
    "dns",     "fetch",        "econnrefused", "enotfound", "リクエストエラー", "error sending request"};

// What the dialog never has to say: its buttons offer only what the state allows, for a category it lists.
inline constexpr std::string_view kUnknownCategory = "カテゴリー「{}」が見つかりません";
inline constexpr std::string_view kAmbiguousCategory = "カテゴリー「{}」が複数あります。名前を変えてから記録してください";
// The category's name, its state's label, the action's label.
inline constexpr std::string_view kNotOffered = "「{}」は{}のため「{}」は記録できません";
inline constexpr std::string_view kStateNotStarted = "未開始";
inline constexpr std::string_view kStateWorking = "計測中";
inline constexpr std::string_view kStateOnBreak = "休憩中";
inline constexpr std::string_view kStateFinished = "終了済み";
inline constexpr std::string_view kOneShot = "単発タイプ";
inline constexpr std::string_view kNoState = "ターンウィックの状態を取得できませんでした。ウィンドウを開いて確認してください。";
inline constexpr std::string_view kBadRequest = "要求を読み取れませんでした: {}";

// --status, one line a timed category: "仕事: 計測中 1時間23分（今日 2時間5分）".
inline constexpr std::string_view kStatusRunning = "{}: {} {}（今日 {}）";
inline constexpr std::string_view kStatusIdle = "{}: {}（今日 {}）";
inline constexpr std::string_view kSignedOut = "ログインしていません";
inline constexpr std::string_view kNoCategories = "カテゴリーが設定されていません。";

// A record made from the tray or a reminder, as a notification: the completion text, or this title over the
// dialog's error text.
inline constexpr std::string_view kRecordFailedTitle = "記録できませんでした";

// The autostart entry.
inline constexpr std::string_view kAutostartName = "ターンウィック";
inline constexpr std::string_view kAutostartComment = "時間と活動の記録";
inline constexpr std::string_view kAutostartFailed = "ログイン時の起動を設定できませんでした: {}";
inline constexpr std::string_view kAutostartLog = "autostart: {}";
inline constexpr std::string_view kAutostartOn = "ログイン時に起動する設定にしました: {}";
inline constexpr std::string_view kAutostartOff = "ログイン時に起動しない設定にしました";

// Log lines.
inline constexpr std::string_view kRequestLog = "command line: {}";
inline constexpr std::string_view kRecordedLog = "{}から記録しました: {} {}";
inline constexpr std::string_view kRecordFailedLog = "{}からの記録に失敗しました: {}";

}  // namespace tarnwick::features::desktop::messages
