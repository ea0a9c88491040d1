/*
 * Holds the texts that the renewal commands log, print or return as errors, together with the
 * words by which reauthentication_for recognises a failure. The two groups depend on each other:
 * rewording an error can move it to another kind unless the word list changes with it.
 * Placeholders are filled in order, and because the constants are constexpr, fmt::format can
 * reject a placeholder without an argument at compile time.
 */
#pragma once
// Texts of token renewal and expiry. The UI matches several of them by substring (handle_token_refresh_failure
// reads the renewal errors back), so they stay exactly as they are.
#include <array>
#include <string_view>

namespace tarnwick::features::token_refresh::messages {

// Google token set
inline constexpr std::string_view kNoConfig = "OAuth設定が見つかりません";
// Printed to the console with the time from display_utc; the line break is part of the text.
inline constexpr std::string_view kRefreshed = "トークンが正常に更新されました。新しい有効期限: {}\n";

// Re-authentication: the words of a renewal's failure text, and what they call for
inline constexpr std::array<std::string_view, 2> kExpiredWords = {"リフレッシュトークンが無効", "期限切れ"};
// Found in kGoogleRequestFailed, which asks the user to check the network connection.
inline constexpr std::array<std::string_view, 1> kNetworkWords = {"ネットワーク"};
inline constexpr std::array<std::string_view, 1> kRateLimitWords = {"レート制限"};
inline constexpr std::array<std::string_view, 1> kServerWords = {"サーバーエラー"};
inline constexpr std::array<std::string_view, 1> kAuthFailedWords = {"認証に失敗"};
// The kUser texts are what the user is shown; the original failure text travels beside them as
// technical_message.
inline constexpr std::string_view kUserTokenExpired = "認証の有効期限が切れました。再度ログインしてください。";
inline constexpr std::string_view kUserNetwork = "ネットワーク接続に問題があります。接続を確認してから再度お試しください。";
inline constexpr std::string_view kUserRateLimit = "一時的にアクセスが制限されています。しばらく待ってから再度お試しください。";
inline constexpr std::string_view kUserServer = "サーバーで一時的な問題が発生しています。しばらく待ってから再度お試しください。";
// Serves two kinds, auth_failed and unknown_error, so an unrecognised failure also asks for a new
// login.
inline constexpr std::string_view kUserAuthFailed = "認証に問題が発生しました。再度ログインしてください。";

// JWT renewal
inline constexpr std::string_view kNoRefreshToken = "リフレッシュトークンが見つかりません。再ログインが必要です。";
inline constexpr std::string_view kGoogleRefreshingLog = "Google OAuthリフレッシュトークンを使用してアクセストークンを更新中...";
inline constexpr std::string_view kGoogleRequestFailed = "Googleトークン更新リクエストに失敗しました: {}。ネットワーク接続を確認してください。";
// Contains both entries of kExpiredWords, and either one is enough to give token_expired.
inline constexpr std::string_view kRefreshInvalid = "リフレッシュトークンが無効または期限切れです。再ログインが必要です。";
inline constexpr std::string_view kTooMany = "リクエストが多すぎます。しばらく待ってから再試行してください。";
inline constexpr std::string_view kGoogleServerError = "Googleサーバーでエラーが発生しています。しばらく待ってから再試行してください。";
// Takes the status with its reason first, then the body of Google's answer.
inline constexpr std::string_view kRefreshOther = "トークン更新に失敗しました ({}): {}";
inline constexpr std::string_view kUnknownError = "不明なエラー";
inline constexpr std::string_view kGoogleRefreshedLog = "Google OAuthアクセストークンの更新に成功しました";
inline constexpr std::string_view kFetchingJwtLog = "APIサーバーからJWTを取得中...";
inline constexpr std::string_view kJwtFetchFailedLog = "APIサーバーからのJWT取得に失敗: {}";
inline constexpr std::string_view kJwtFetchFailed = "APIサーバーからのJWT取得に失敗しました: {}";
inline constexpr std::string_view kJwtFetchedLog = "APIサーバーからのJWT取得に成功しました";
inline constexpr std::string_view kNotJwt = "受信したトークンがJWT形式ではありません";
// Takes the expiry as display_utc writes it, then the seconds left.
inline constexpr std::string_view kNewJwtExpiryLog = "新しいJWTの有効期限: {} (残り{}秒)";
inline constexpr std::string_view kJwtSavedLog = "新しいJWTを保存しました";
inline constexpr std::string_view kRefreshTokenSavedLog = "リフレッシュトークンを更新しました";
inline constexpr std::string_view kProfileSavedLog = "ユーザープロフィールを更新しました";

// Automatic JWT renewal
inline constexpr std::string_view kNoJwtLog = "JWTトークンが見つかりません";
inline constexpr std::string_view kExpiryCheckFailedLog = "JWT有効期限チェックに失敗: {}";
inline constexpr std::string_view kExpiryCheckFailed = "JWT有効期限チェックに失敗しました: {}";
inline constexpr std::string_view kJwtValidLog = "JWTは有効です（残り{}秒）。更新不要。";
// The first placeholder takes kIsExpired or kIsExpiring, so those two must read on as the end of
// this clause.
inline constexpr std::string_view kAutoRenewLog = "JWTが{}（残り{}秒）。自動更新を実行します。";
inline constexpr std::string_view kIsExpired = "期限切れです";
inline constexpr std::string_view kIsExpiring = "期限切れ間近です";
inline constexpr std::string_view kAutoRenewFailedLog = "JWTの自動更新に失敗: {}";
// The placeholder carries the inner error unchanged, which keeps its words available for matching.
inline constexpr std::string_view kAutoRenewFailed = "JWTの自動更新に失敗しました: {}";
inline constexpr std::string_view kAutoRenewedLog = "JWTの自動更新に成功しました";

// Stored JWT
inline constexpr std::string_view kGetStartLog = "get_access_token: トークン取得を開始";
inline constexpr std::string_view kGetReadingLog = "セキュアストレージからapi_jwt_tokenを取得中...";
inline constexpr std::string_view kGetMissingLog = "❌ api_jwt_tokenが見つかりません。APIサーバー経由でログインしてください。";
inline constexpr std::string_view kGetFoundLog = "api_jwt_tokenが見つかりました。長さ: {}";
// Takes the token's length and its number of dot-separated parts.
inline constexpr std::string_view kGetShapeLog = "api_jwt_tokenの形式: 長さ {}, パート数 {}";
inline constexpr std::string_view kGetNotJwtLog = "保存されているapi_jwt_tokenがJWT形式ではありません。トークンを削除します。";
inline constexpr std::string_view kGetNoValidLog = "❌ 有効なJWTトークンが見つかりません。APIサーバー経由で再ログインしてください。";
inline constexpr std::string_view kGetValidLog = "✅ 有効なJWTトークンを返します";

}  // namespace tarnwick::features::token_refresh::messages
