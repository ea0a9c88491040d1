#pragma once
// Texts of the Google token set and of reading JWTs. The UI matches several of them by substring
// (handle_token_refresh_failure reads the renewal errors back), so they stay exactly as they are.
#include <string_view>

namespace tarnwick::services::tokens::messages {

// The Google token set
inline constexpr std::string_view kNothingToRefresh = "更新するトークンが見つかりません";
inline constexpr std::string_view kNoRefreshToken = "リフレッシュトークンが見つかりません。再ログインが必要です。";
inline constexpr std::string_view kRefreshRequestFailed = "トークン更新リクエストに失敗しました: {}。ネットワーク接続を確認してください。";
inline constexpr std::string_view kTokenParseFailed = "トークンレスポンスの解析に失敗しました: {}";
inline constexpr std::string_view kNoAccessToken = "アクセストークンが見つかりません";
inline constexpr std::string_view kNoExpiresIn = "有効期限が見つかりません";
inline constexpr std::string_view kRefreshInvalid = "リフレッシュトークンが無効または期限切れです。再ログインが必要です。";
inline constexpr std::string_view kRefreshUnauthorised = "認証に失敗しました。再ログインが必要です。";
inline constexpr std::string_view kRefreshForbidden = "アクセスが拒否されました。アプリケーションの権限を確認してください。";
inline constexpr std::string_view kRefreshTooMany = "リクエストが多すぎます。しばらく待ってから再試行してください。";
inline constexpr std::string_view kRefreshServerError = "Googleサーバーでエラーが発生しています。しばらく待ってから再試行してください。";
inline constexpr std::string_view kRefreshOther = "トークン更新に失敗しました ({}): {}";
inline constexpr std::string_view kExpiryOutOfRange = "有効期限が範囲外です: {}秒";
inline constexpr std::string_view kAutoRefreshed = "トークンが自動更新されました。新しい有効期限: {}\n";
inline constexpr std::string_view kAutoRefreshFailed = "自動トークン更新に失敗しました: {}";

// Reading a JWT's expiry
inline constexpr std::string_view kJwtDecodeFailed = "JWTのデコードに失敗しました: {}";
inline constexpr std::string_view kBadExpTimestamp = "無効な有効期限タイムスタンプです";
inline constexpr std::string_view kBadJwtParts = "無効なJWT形式です（パート数: {}）";
inline constexpr std::string_view kPayloadDecodeFailed = "JWTペイロードのデコードに失敗: {}";
inline constexpr std::string_view kPayloadParseFailed = "JWTペイロードの解析に失敗: {}";
inline constexpr std::string_view kNoExpClaim = "JWTにexpクレームがありません";

}  // namespace tarnwick::services::tokens::messages
