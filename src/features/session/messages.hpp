/*
 * Supplies the fixed texts that the session commands answer, log and print, and the errors of
 * reading a Google profile. Each {} is filled by the code that uses the text, so the number and
 * order of places must stay in step with the arguments there. Console texts end in their own \n,
 * while log lines and answers have none. Some texts are put inside others, so a change to one can
 * show up in several messages.
 */
#pragma once
// Texts of the session commands and of reading the People API's answer. The UI and the console are read by
// people and matched by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::session::messages {

// Answers
inline constexpr std::string_view kRestored = "セッションを復元しました。";
// login_required() fills the place with kNoValidSession, which makes one sentence with its reason.
inline constexpr std::string_view kLoginRequired = "再ログインが必要です: {}";
inline constexpr std::string_view kNoValidSession = "有効なセッション情報が見つかりません";
inline constexpr std::string_view kNeedsLogin = "ログインが必要です。";
// A warning inside the detailed status. It begins with the same words as kTokenExpired, so a match
// on that beginning alone catches both.
inline constexpr std::string_view kTokenExpiredRelogin = "アクセストークンが期限切れです。再ログインが必要です。";
// Goes with a state of LoggedIn, for 1 to 300 seconds left.
inline constexpr std::string_view kTokenExpiringSoon = "トークンの有効期限が近づいています。自動更新を試行します。";
inline constexpr std::string_view kNoAccessToken = "アクセストークンが見つかりません";
// The error of get_and_save_user_profile, given from 5 minutes before the expiry and not only
// after it.
inline constexpr std::string_view kTokenExpired = "アクセストークンが期限切れです。再ログインしてください。";
// Answered when the backend's check of the Google token does not succeed.
inline constexpr std::string_view kTokenInvalid = "アクセストークンが無効です。再ログインしてください。";

// restore_session's log lines
inline constexpr std::string_view kRestoreFailedLog = "❌ セッション復元に失敗。再ログインが必要です。";
inline constexpr std::string_view kTryGoogleLog = "🔄 Google OAuthトークンでの復元を試みます...";
inline constexpr std::string_view kNoGoogleTokensLog = "❌ Google OAuthトークンが見つかりません";
inline constexpr std::string_view kGoogleTokensLog = "📦 Google OAuthトークンが見つかりました";
inline constexpr std::string_view kNoRefreshTokenLog = "⚠️ リフレッシュトークンがありません";
inline constexpr std::string_view kRefreshTokenLog = "🔑 リフレッシュトークンがあります。自動更新を試みます...";
inline constexpr std::string_view kNoConfigLog = "⚠️ OAuth設定が見つかりません";
inline constexpr std::string_view kRenewFailedLog = "⚠️ トークン自動更新に失敗: {}";
inline constexpr std::string_view kRenewedLog = "✅ トークン自動更新成功";
inline constexpr std::string_view kRenewNotNeededLog = "ℹ️ トークン更新不要（まだ有効）";
// Not logged by itself: it becomes the reason inside one of the next two texts.
inline constexpr std::string_view kNotJwtReceived = "JWT形式ではないトークンを受信しました";
// For a trade that failed after the Google token had been renewed; kJwtFetchFailedLog is for one
// that failed with the token still in date.
inline constexpr std::string_view kJwtRefetchFailedLog = "⚠️ JWT再取得に失敗: {}";
inline constexpr std::string_view kJwtFetchFailedLog = "⚠️ JWT取得に失敗: {}";
inline constexpr std::string_view kRestoredRefetchedLog = "✅ セッション復元成功（JWT再取得）: {} ({})";
// Shared by both ways to a session, from the cached profile and from the trade with the backend.
// The places are name, then email.
inline constexpr std::string_view kRestoredLog = "✅ セッション復元成功: {} ({})";
// For a trade whose answer named no user.
inline constexpr std::string_view kRestoredCachedLog = "✅ セッション復元成功（キャッシュプロフィール使用）: {} ({})";
inline constexpr std::string_view kRestoreStartLog = "🔄 セッション復元を開始...";
// The place takes kPresent or kAbsent.
inline constexpr std::string_view kJwtPresenceLog = "📦 API JWTトークン: {}";
inline constexpr std::string_view kPresent = "あり";
inline constexpr std::string_view kAbsent = "なし";
inline constexpr std::string_view kNoProfileLog = "❌ プロフィールが見つかりません";
inline constexpr std::string_view kBadProfileLog = "⚠️ プロフィールのデシリアライズに失敗: {} - 古いデータを削除します";
inline constexpr std::string_view kProfileLog = "📦 プロフィールが見つかりました: {} ({})";
inline constexpr std::string_view kProfileWithoutJwtLog = "⚠️ プロフィールはあるがJWTトークンがありません";
inline constexpr std::string_view kExpiryCheckFailedLog = "⚠️ JWT有効期限チェックでエラー: {} - プロフィールは存在するため復元を試みます";
inline constexpr std::string_view kRestoredUncheckedLog = "✅ セッション復元成功（JWT検証スキップ）: {} ({})";
// Takes the remaining seconds with the sign turned, so the count reads as a positive number.
inline constexpr std::string_view kJwtExpiredLog = "⏰ JWTトークンが期限切れです（{}秒前）";
inline constexpr std::string_view kJwtValidLog = "✅ JWTトークンは有効です（残り{}秒）";

// get_login_status's console lines
inline constexpr std::string_view kJwtFoundPrint = "✅ API JWTトークンが見つかりました (長さ: {})\n";
inline constexpr std::string_view kJwtCheckFailedPrint = "⚠️ JWT有効期限チェックでエラー: {}\n";
inline constexpr std::string_view kJwtExpiredPrint = "⚠️ JWTトークンが期限切れです（{}秒前）\n";
inline constexpr std::string_view kJwtExpiringPrint = "⚠️ JWTトークンがまもなく期限切れです（残り{}秒）\n";
inline constexpr std::string_view kJwtValidPrint = "✅ JWTトークンは有効です（残り{}秒）\n";
inline constexpr std::string_view kNoAccessTokenPrint = "❌ アクセストークンが見つかりません\n";
inline constexpr std::string_view kAccessTokenPrint = "✅ アクセストークンが見つかりました (長さ: {})\n";
inline constexpr std::string_view kExpiryUncheckedPrint = "⚠️ トークン有効期限のチェックに失敗: {}\n";
// Also printed when the token set is missing or has 5 minutes or less left.
inline constexpr std::string_view kTokenExpiredPrint = "⚠️ トークンが期限切れです\n";
inline constexpr std::string_view kTokenValidPrint = "✅ トークンは有効です\n";

// Profile and logout console lines
inline constexpr std::string_view kProfileFailedPrint = "❌ ユーザープロフィールの取得に失敗: {}\n";
inline constexpr std::string_view kNoProfilePrint = "⚠️ ユーザープロフィールが保存されていません\n";
inline constexpr std::string_view kProfilePrint = "✅ ユーザープロフィールを取得: {} ({})\n";
inline constexpr std::string_view kUserSavedPrint = "ユーザー情報をAPIサーバー経由でデータベースに保存しました\n";
inline constexpr std::string_view kSignInLogFailedPrint = "ログイン履歴の記録に失敗しました: {}\n";
inline constexpr std::string_view kUserSaveFailedPrint = "APIサーバー経由でのユーザー情報保存に失敗しました: {}\n";
inline constexpr std::string_view kOfflinePrint = "オフラインモードとして動作を継続します（ローカルキャッシュを使用）\n";
inline constexpr std::string_view kLogoutLogFailedPrint = "ログアウトイベントの記録に失敗しました: {}\n";
inline constexpr std::string_view kLoggedOutPrint = "ログアウトが完了しました。全てのトークンとキャッシュがクリアされました。\n";

// The People API
inline constexpr std::string_view kNoUserId = "ユーザーIDが見つかりません";
inline constexpr std::string_view kBadResourceName = "無効なresourceNameフォーマットです";
inline constexpr std::string_view kNoUserName = "ユーザー名が見つかりません";
// No usable first entry in the list; kNoEmailValue means that the entry is there but has no text
// value.
inline constexpr std::string_view kNoEmail = "メールアドレスが見つかりません";
inline constexpr std::string_view kNoEmailValue = "メールアドレスの値が見つかりません";
// Wraps what goes wrong before any status arrives, including kTokenUnusable, with which nothing is
// sent.
inline constexpr std::string_view kPeopleRequestFailed = "Google People APIリクエストに失敗しました: {}";
inline constexpr std::string_view kTokenUnusable = "アクセストークンに使用できない文字が含まれています";
// The status comes first, then the whole body of the answer.
inline constexpr std::string_view kPeopleStatus = "Google People APIエラー ({}): {}";
inline constexpr std::string_view kPeopleParseFailed = "ユーザー情報レスポンスの解析に失敗しました: {}";

}  // namespace tarnwick::features::session::messages
