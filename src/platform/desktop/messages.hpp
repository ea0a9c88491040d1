#pragma once
// Log texts of the desktop services (tray, notifications, autostart). They are read by people and matched by
// substring, so they stay as they are.
#include <string_view>

namespace tarnwick::platform::desktop::messages {

inline constexpr std::string_view kNoSessionBus = "セッションバスがありません";
inline constexpr std::string_view kSessionBusUnreachable = "セッションバスに接続できません: {}";

inline constexpr std::string_view kTrayTarget = "quorvel_lib::platform::desktop::tray";
// One line when the tray is not shown, with its reason.
inline constexpr std::string_view kNoTray = "トレイは表示しません: {}";
inline constexpr std::string_view kNoWatcher = "org.kde.StatusNotifierWatcher がありません";
inline constexpr std::string_view kNoHost = "StatusNotifierHost が登録されていません";
inline constexpr std::string_view kTrayShown = "トレイを表示します";
inline constexpr std::string_view kTrayIconsFailed = "トレイのアイコンを書き込めません: {}: {}";

inline constexpr std::string_view kNotifyTarget = "quorvel_lib::platform::desktop::notifications";
inline constexpr std::string_view kNoNotifications = "通知は表示しません: {}";
inline constexpr std::string_view kNotifyFailed = "通知を表示できません: {}";
inline constexpr std::string_view kNotified = "通知を表示しました: id={}, actions={}";
inline constexpr std::string_view kForeignAction = "通知のアクションを無視しました: 送信元 {} は通知を出したサーバーではありません";

inline constexpr std::string_view kInstanceTarget = "quorvel_lib::platform::desktop::instance";
inline constexpr std::string_view kForeignCaller = "コマンドラインの要求を拒否しました: 送信元 {} (uid {}) はこのユーザーではありません";
inline constexpr std::string_view kInstanceEnded = "起動したターンウィックが終了しました (終了コード {})";
inline constexpr std::string_view kInstanceLate = "起動したターンウィックが{}秒以内に応答しませんでした";

}  // namespace tarnwick::platform::desktop::messages
