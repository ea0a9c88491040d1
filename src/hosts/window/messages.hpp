/*
 * Holds the window's fixed texts as compile-time views of string literals, so using one allocates
 * nothing. Log lines go to the logger behind kTarget, and the value passed after them takes the
 * place of their {}. The other texts go to the save dialog or into the "error" answer a page's
 * call receives. A view has no c_str(), so callers of GTK copy it into a std::string first.
 */
#pragma once
// The window's texts: what the page and the user are shown, and its log lines.
#include <string_view>

namespace tarnwick::hosts::window::msg {

inline constexpr std::string_view kTarget = "quorvel_lib::shell";

// Logged by WindowHost::run when GTK cannot start, just before it returns 1.
inline constexpr std::string_view kNoDisplay = "アプリケーションの実行に失敗しました: ディスプレイを開けません";

// Command calls.
inline constexpr std::string_view kCallRefused = "command calls are only accepted from the application";
inline constexpr std::string_view kCallRefusedLog = "command call refused: not from the application's own page";

// The save dialog.
inline constexpr std::string_view kSaveTitle = "保存";
// Label of the dialog's accept button; it reads the same as the title but is passed separately, so
// either can change alone.
inline constexpr std::string_view kSaveAccept = "保存";
inline constexpr std::string_view kSaveCancel = "キャンセル";
inline constexpr std::string_view kSaveRefused = "ファイルの保存はアプリケーションからのみ受け付けます";
inline constexpr std::string_view kSaveRefusedLog = "save refused: not from the application's own page";
// Ends in a colon and a space because save_to appends the writer's error directly; the log line
// below takes the same error through its {}.
inline constexpr std::string_view kSaveFailed = "ファイルの保存に失敗しました: ";
inline constexpr std::string_view kSaveFailedLog = "saving a file failed: {}";
inline constexpr std::string_view kSavedLog = "file saved: {}";
// Sent to the page as it stands, without the kSaveFailed prefix, when the chosen place has no
// local path.
inline constexpr std::string_view kNotALocalFile = "保存先がローカルのファイルではありません";

// Assets, navigation, events.
inline constexpr std::string_view kAssetFallbackLog = "asset {} not found, serving index.html";
inline constexpr std::string_view kNavigationBlockedLog = "navigation blocked: {}";
inline constexpr std::string_view kEventDroppedLog = "event {} dropped: no window";
inline constexpr std::string_view kPluginLog = "plug-in registered: {}";

// The window's life.
inline constexpr std::string_view kStartedHiddenLog = "ウィンドウを表示せずに起動しました";
inline constexpr std::string_view kActivatedLog = "もう一度起動されました: ウィンドウを前面に表示します";
inline constexpr std::string_view kHiddenLog = "ウィンドウを閉じてトレイに格納しました";

// Automation and the inspector.
inline constexpr std::string_view kAutomationStartedLog = "automation session started: the window is being driven";
inline constexpr std::string_view kInspectorClosedLog =
    "{} ignored: only a window started with --automation may be inspected";

}  // namespace tarnwick::hosts::window::msg
