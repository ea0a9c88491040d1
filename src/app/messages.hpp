#pragma once
// The window program's own texts at start: the one instance on the session bus, and the command line's
// failures to reach it.
#include <string_view>

namespace tarnwick::app::messages {

// Log lines at start.
inline constexpr std::string_view kOneInstance = "このセッションで唯一のターンウィックとして起動します: {}";
inline constexpr std::string_view kNoUniqueness = "起動中の確認をせずに起動します: {}";
inline constexpr std::string_view kActivatedOther = "起動中のターンウィックのウィンドウを前面に表示しました";
inline constexpr std::string_view kAlreadyRunning = "ターンウィックは既に起動しています";
inline constexpr std::string_view kActivateFailed = "起動中のターンウィックに表示を頼めませんでした: {}";
inline constexpr std::string_view kApart =
    "起動中のターンウィックがあるため、このウィンドウは別に起動します (--automation): トレイ、通知、コマンドラインは使いません";
inline constexpr std::string_view kNoCommandLine = "コマンドラインからの要求は受け付けません: {}";

// What `tarnwick --record` / `--status` print when the running program cannot be asked.
inline constexpr std::string_view kNoBus = "起動中のターンウィックに尋ねられません: セッションバスがありません";
inline constexpr std::string_view kCannotStart = "ターンウィックを起動できませんでした: {}";
inline constexpr std::string_view kNoAnswer = "起動中のターンウィックが応答しませんでした: {}";

}  // namespace tarnwick::app::messages
