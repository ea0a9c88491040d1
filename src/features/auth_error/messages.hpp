#pragma once
// Texts of failure classification, and the words the classifiers look for in a failure's text. The UI shows
// the messages and matches several of them by substring, so they stay exactly as they are.
#include <array>
#include <string_view>

namespace tarnwick::features::auth_error::messages {

// The console line handle_auth_error prints, after its level word ("WARN", "INFO", "ERROR", "DEBUG").
inline constexpr std::string_view kConsoleLine = "{}: 認証エラー - タイプ: {}, メッセージ: {}, 技術詳細: {}\n";

// --- sign-in failures by type word ---------------------------------------------------------------------------

inline constexpr std::string_view kUserCancelled = "ログインがキャンセルされました。";
inline constexpr std::string_view kUserCancelledTechnical = "User cancelled OAuth authentication";
inline constexpr std::array<std::string_view, 1> kUserCancelledActions = {"再度ログインボタンをクリックしてください"};

inline constexpr std::string_view kInvalidAuthCode = "認証に失敗しました。再度お試しください。";
inline constexpr std::string_view kInvalidAuthCodeTechnical = "Invalid authorization code: {}";
inline constexpr std::array<std::string_view, 2> kInvalidAuthCodeActions = {
    "ブラウザでログインを完了してください", "問題が続く場合は、ブラウザのキャッシュをクリアしてください"};

inline constexpr std::string_view kSecurityViolation = "セキュリティ上の問題が検出されました。再度ログインしてください。";
inline constexpr std::string_view kSecurityViolationTechnical = "Security violation detected: {}";
inline constexpr std::array<std::string_view, 2> kSecurityViolationActions = {
    "ブラウザのキャッシュとクッキーをクリアしてください", "問題が続く場合は、システム管理者に連絡してください"};

inline constexpr std::string_view kUnknown = "予期しないエラーが発生しました。";
inline constexpr std::string_view kUnknownTechnical = "Unknown error type '{}': {}";
inline constexpr std::array<std::string_view, 1> kUnknownActions = {"再試行してください"};

inline constexpr std::array<std::string_view, 1> kAdminActions = {"システム管理者に連絡してください"};
inline constexpr std::array<std::string_view, 1> kWaitActions = {"しばらく待ってから再試行してください"};

// --- the token exchange, by status ----------------------------------------------------------------------------

inline constexpr std::string_view kExchangeTechnical = "Token exchange failed with status {}: {}";
inline constexpr std::string_view kExchange400 = "認証情報が無効です。再度ログインしてください。";
inline constexpr std::string_view kExchange401 = "認証に失敗しました。設定を確認してください。";
inline constexpr std::string_view kExchange403 = "アクセスが拒否されました。アプリケーションの権限を確認してください。";
inline constexpr std::string_view kExchange429 = "リクエストが多すぎます。しばらく待ってから再試行してください。";
inline constexpr std::string_view kExchange5xx = "サーバーで一時的な問題が発生しています。しばらく待ってから再試行してください。";
inline constexpr std::string_view kExchangeOther = "認証処理中にエラーが発生しました。";

// --- an API, by status ------------------------------------------------------------------------------------------

inline constexpr std::string_view kApiTechnical = "{} API error {}: {}";
inline constexpr std::string_view kApiCode = "API_ERROR_{}";
inline constexpr std::string_view kApi401 = "認証の有効期限が切れました。再度ログインしてください。";
inline constexpr std::string_view kApi403 = "APIへのアクセス権限がありません。設定を確認してください。";
inline constexpr std::string_view kApi404 = "要求されたリソースが見つかりません。";
inline constexpr std::string_view kApi429 = "APIの利用制限に達しました。しばらく待ってから再試行してください。";
inline constexpr std::string_view kApi5xx = "Google APIで一時的な問題が発生しています。";
inline constexpr std::string_view kApiOther = "APIエラーが発生しました。";

// --- words in a failure's text ------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 2> kTimeoutWords = {"timeout", "タイムアウト"};
inline constexpr std::array<std::string_view, 2> kConnectWords = {"connect", "接続"};
inline constexpr std::array<std::string_view, 2> kDnsWords = {"dns", "DNS"};
inline constexpr std::array<std::string_view, 2> kRequestWords = {"request", "リクエスト"};

// --- a network failure on the sign-in side -----------------------------------------------------------------

inline constexpr std::string_view kNetworkTechnical = "Network error: {}";
inline constexpr std::string_view kNetworkTimeout = "接続がタイムアウトしました。ネットワーク接続を確認してください。";
inline constexpr std::string_view kNetworkConnect = "ネットワークに接続できません。インターネット接続を確認してください。";
inline constexpr std::string_view kNetworkDns = "DNS解決に失敗しました。ネットワーク設定を確認してください。";
inline constexpr std::string_view kNetworkOther = "ネットワークエラーが発生しました。接続を確認してください。";
inline constexpr std::array<std::string_view, 3> kNetworkActions = {
    "インターネット接続を確認してください", "VPNを使用している場合は、一時的に無効にしてください",
    "ファイアウォール設定を確認してください"};

// --- a network failure of an operation ({} is the operation) --------------------------------------------------

inline constexpr std::string_view kOperationTimeout =
    "{}の処理がタイムアウトしました。ネットワーク接続が遅いか、サーバーが混雑している可能性があります。";
inline constexpr std::array<std::string_view, 3> kOperationTimeoutActions = {
    "しばらく待ってから再試行してください", "ネットワーク接続の速度を確認してください",
    "VPNを使用している場合は、一時的に無効にしてください"};
inline constexpr std::string_view kOperationDns =
    "{}でDNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。";
inline constexpr std::array<std::string_view, 3> kOperationDnsActions = {
    "インターネット接続を確認してください", "DNS設定を確認してください（8.8.8.8や1.1.1.1を試してください）",
    "ルーターを再起動してください"};
inline constexpr std::string_view kOperationConnect = "{}でサーバーに接続できませんでした。インターネット接続を確認してください。";
inline constexpr std::array<std::string_view, 3> kOperationConnectActions = {
    "インターネット接続を確認してください", "ファイアウォール設定を確認してください", "プロキシ設定を確認してください"};
inline constexpr std::string_view kOperationRequest = "{}でリクエストの送信に失敗しました。ネットワーク設定を確認してください。";
inline constexpr std::array<std::string_view, 2> kOperationRequestActions = {
    "ネットワーク設定を確認してください", "アンチウイルスソフトの設定を確認してください"};
inline constexpr std::string_view kOperationUnknown = "{}で不明なネットワークエラーが発生しました。";
inline constexpr std::array<std::string_view, 2> kOperationUnknownActions = {
    "ネットワーク接続を確認してください", "しばらく待ってから再試行してください"};

}  // namespace tarnwick::features::auth_error::messages
