#pragma once
// Texts of connectivity and offline mode. The UI shows them, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::connectivity::messages {

// A probe's kind of failure
inline constexpr std::string_view kProbeTimeout = "接続がタイムアウトしました。ネットワーク接続が遅いか、サーバーが応答していません。";
inline constexpr std::string_view kProbeDns = "DNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。";
inline constexpr std::string_view kProbeConnect = "サーバーに接続できません。インターネット接続を確認してください。";
inline constexpr std::string_view kProbeRequest = "リクエストの送信に失敗しました。ネットワーク設定を確認してください。";
inline constexpr std::string_view kProbeUnknown = "不明なネットワークエラーが発生しました。";
inline constexpr std::string_view kProbeClientFailed = "HTTPクライアントの作成に失敗: {}";

// Going offline, by reason
inline constexpr std::string_view kOfflineTimeout = "ネットワーク接続がタイムアウトしたため、オフラインモードに切り替えました。";
inline constexpr std::string_view kOfflineDns = "DNS解決に失敗したため、オフラインモードに切り替えました。";
inline constexpr std::string_view kOfflineConnect = "サーバーに接続できないため、オフラインモードに切り替えました。";
inline constexpr std::string_view kOfflineOther = "ネットワークエラーのため、オフラインモードに切り替えました。";

// Going online
inline constexpr std::string_view kStillOffline = "ネットワーク接続がまだ利用できません";
inline constexpr std::string_view kBackOnline = "ネットワーク接続が復旧しました。オンラインモードに戻りました。";

}  // namespace tarnwick::features::connectivity::messages
