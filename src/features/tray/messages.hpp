#pragma once
// Texts of the tray: the menu's entries, the tooltip and the published state's log lines. The action labels
// are the time clock screen's button labels, so that the tray offers exactly what the window does.
#include <string_view>

namespace tarnwick::features::tray::messages {

// "<category>: <action>"
inline constexpr std::string_view kEntry = "{}: {}";
inline constexpr std::string_view kStart = "開始";
inline constexpr std::string_view kBreak = "休憩";
inline constexpr std::string_view kEnd = "終了";
inline constexpr std::string_view kBack = "休憩終了";
// A one-shot entry opens the window's record dialog (it takes a value), hence the ellipsis.
inline constexpr std::string_view kLog = "記録…";
inline constexpr std::string_view kNoCategories = "カテゴリーが設定されていません。";
inline constexpr std::string_view kShowWindow = "ウィンドウを表示";
inline constexpr std::string_view kQuit = "終了";

inline constexpr std::string_view kTooltipIdle = "ターンウィック";
inline constexpr std::string_view kTooltipWorking = "{}: 計測中 {}";
inline constexpr std::string_view kTooltipOnBreak = "{}: 休憩中 {}";

inline constexpr std::string_view kHoursMinutes = "{}時間{}分";
inline constexpr std::string_view kMinutes = "{}分";

// publish_clock_state
inline constexpr std::string_view kPublishRefused = "時計の状態が正しくありません: {}";
inline constexpr std::string_view kPublishRefusedLog = "publish_clock_state: 受け取りませんでした - {}";
inline constexpr std::string_view kPublishedLog = "publish_clock_state: signed_in={}, categories={}, forgotten={}";

}  // namespace tarnwick::features::tray::messages
