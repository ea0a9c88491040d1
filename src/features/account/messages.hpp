#pragma once
// Texts of the account commands. The UI and the console are read by people and matched by substring, so they
// stay exactly as they are.
#include <string_view>

namespace tarnwick::features::account::messages {

// The credential audit
inline constexpr std::string_view kStoreFinding = "データベース接続情報が検出されました: {}";
inline constexpr std::string_view kEnvironmentFinding = "環境変数にデータベース接続情報が検出されました: {}";
inline constexpr std::string_view kAuditPassed = "セキュリティ監査に合格: データベース接続情報はクライアントに保存されていません";
inline constexpr std::string_view kAuditFailed = "セキュリティ監査に失敗: データベース接続情報がクライアントに保存されています";

// The user record
inline constexpr std::string_view kNoUserIdGiven = "ユーザーIDが指定されていません";
inline constexpr std::string_view kNoUserId = "ユーザーIDが見つかりません";
inline constexpr std::string_view kNoEmail = "メールアドレスが見つかりません";
inline constexpr std::string_view kNoName = "ユーザー名が見つかりません";

// Synchronisation
inline constexpr std::string_view kSyncDone = "同期完了";
inline constexpr std::string_view kSyncedPrint = "APIサーバーとの同期が完了しました: {}\n";
inline constexpr std::string_view kSyncFailedPrint = "APIサーバーとの同期に失敗しました: {}\n";
inline constexpr std::string_view kSyncFailed = "同期に失敗しました。ローカルキャッシュを使用します: {}";

}  // namespace tarnwick::features::account::messages
