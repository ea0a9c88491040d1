/*
 * Holds the texts as compile-time string views, so using one allocates nothing; a {} marks the
 * place where a caller fills in a detail, and the texts without one are complete as they stand.
 */
#pragma once
// Texts of the sign-in configuration. The UI and people reading the logs match them by substring, so they
// stay exactly as they are.
#include <string_view>

namespace tarnwick::services::oauth_config::messages {

inline constexpr std::string_view kNoConfigDir = "設定ディレクトリが見つかりません";
// The caller has to pass one argument for the single {}, here the cause of the failure.
inline constexpr std::string_view kConfigDirFailed = "設定ディレクトリの作成に失敗しました: {}";
// Ends with its own line break, so printing code must not add a second one.
inline constexpr std::string_view kApiServerUrl = "✅ APIサーバーURL: {}\n";
inline constexpr std::string_view kNoAuthApiUrl = "環境変数AUTH_API_URLまたはDESKTOP_AUTH_API_URLが設定されていません。";
inline constexpr std::string_view kSerialiseFailed = "設定のシリアライズに失敗しました: {}";
inline constexpr std::string_view kSaveFailed = "設定ファイルの保存に失敗しました: {}";

inline constexpr std::string_view kNoClientId = "Client IDが設定されていません";
inline constexpr std::string_view kBadClientId = "無効なGoogle OAuth Client ID形式です";
inline constexpr std::string_view kNoAuthUrl = "認証URLが設定されていません";
inline constexpr std::string_view kNoTokenUrl = "トークンURLが設定されていません";
inline constexpr std::string_view kNoApiBaseUrl = "API サーバーURLが設定されていません";
inline constexpr std::string_view kNoScopes = "スコープが設定されていません";
inline constexpr std::string_view kAuthUrlNotHttps = "認証URLはHTTPSである必要があります";
inline constexpr std::string_view kTokenUrlNotHttps = "トークンURLはHTTPSである必要があります";
inline constexpr std::string_view kApiBaseUrlNotHttps = "API サーバーURLはHTTPSである必要があります";
// The quotes around {} belong to the text, so the scope is passed bare: openid comes out as
// 'openid'.
inline constexpr std::string_view kMissingScope = "必須スコープ '{}' が設定されていません";

}  // namespace tarnwick::services::oauth_config::messages
