#pragma once
// Texts of sign-in, its configuration and the Google token set. The UI and people reading the logs match
// them by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::oauth::messages {

// Configuration (the configuration's own texts are in services/oauth_config/messages.hpp)
inline constexpr std::string_view kApiUnavailable = "APIサーバーが利用できません。環境変数からの設定を使用します。";
inline constexpr std::string_view kConfigFromApi = "APIサーバーから設定を正常に取得しました。";
inline constexpr std::string_view kConfigMissing = "APIサーバーは利用可能ですが、設定が見つかりません。";
inline constexpr std::string_view kConfigLoadFailed = "APIサーバーからの設定取得に失敗: {}. 環境変数を使用します。";

// Callback server
inline constexpr std::string_view kBindFailed = "ポート{}へのバインドに失敗しました: {}";
// The second {} takes the whole kBindFailed text, so the port appears twice, as in ポート8123での起動に失敗:
// ポート8123へのバインドに失敗しました: Address already in use.
inline constexpr std::string_view kStartOnPortFailedLog = "ポート{}での起動に失敗: {}";
inline constexpr std::string_view kServerStartedLog = "コールバックサーバーをポート{}で起動しました";
// Takes the configured number of attempts, which can be higher than the number of different ports
// tried.
inline constexpr std::string_view kStartGaveUp = "{}回の試行後もサーバーの起動に失敗しました";
inline constexpr std::string_view kShutdownSignalLog = "シャットダウンシグナルを受信しました";
inline constexpr std::string_view kServerErrorLog = "サーバーエラー: {}";
// The first {} gets a fixed marker or kNone in place of the authorization code; state and error
// are logged as received.
inline constexpr std::string_view kCallbackReceivedLog = "コールバックを受信しました: code={}, state={}, error={}";
// Stands for an absent parameter only. One that is present but empty, as in "state=", is logged as
// an empty text.
inline constexpr std::string_view kNone = "なし";
// Logged when a callback comes in after the waiting side has ended.
inline constexpr std::string_view kSendResultFailedLog = "コールバック結果の送信に失敗しました: {}";
inline constexpr std::string_view kCodeReceivedLog = "認証コードを正常に受信しました";
// Takes the kind of error and then its message; kUnknownError fills in when there is no message.
// kValidationErrorLog opens with the same words, so a search for that opening finds both.
inline constexpr std::string_view kCallbackRefusedLog = "コールバック検証エラー: {} - {}";
inline constexpr std::string_view kUnknownError = "不明なエラー";
inline constexpr std::string_view kReceiverTaken = "結果受信チャンネルが既に使用されています";
inline constexpr std::string_view kChannelClosed = "コールバック結果チャンネルが閉じられました";
inline constexpr std::string_view kWaitTimedOut = "コールバック待機がタイムアウトしました";
inline constexpr std::string_view kStoppingLog = "コールバックサーバーを停止しています...";
// Also logged when stop is called again on a server that was stopped before.
inline constexpr std::string_view kStoppedLog = "サーバーが正常に停止しました";
inline constexpr std::string_view kStopErrorLog = "サーバー停止中にエラーが発生しました: {}";
// Used twice for one event: as a warning in the log and as the error stop returns.
inline constexpr std::string_view kStopTimedOut = "サーバー停止がタイムアウトしました";

// Callback validation
inline constexpr std::string_view kStateRegisteredLog = "新しいstateパラメータを登録しました: {}";
inline constexpr std::string_view kAccessDenied = "ユーザーによって認証がキャンセルされました";
inline constexpr std::string_view kInvalidRequest = "認証リクエストが無効です";
inline constexpr std::string_view kOAuthError = "OAuth認証エラー: {} - {}";
inline constexpr std::string_view kNoDescription = "詳細不明";
inline constexpr std::string_view kMissingCodeLog = "認証コードが不足しています";
inline constexpr std::string_view kMissingCode = "認証コードが含まれていません";
inline constexpr std::string_view kMissingStateLog = "stateパラメータが不足しています";
inline constexpr std::string_view kMissingState = "stateパラメータが含まれていません";
inline constexpr std::string_view kUnknownStateLog = "無効なstateパラメータです: {}";
// kUnknownStateLog and kCsrfLog both begin with this text, so a substring match on it finds all
// three. Only kUnknownStateLog has a place for the state value.
inline constexpr std::string_view kInvalidState = "無効なstateパラメータです";
// The second {} is followed by 分, so it must be given whole minutes: 11 reads 11分経過. The text
// opens with kExpiredState.
inline constexpr std::string_view kExpiredStateLog = "stateパラメータが期限切れです: {} ({}分経過)";
inline constexpr std::string_view kExpiredState = "stateパラメータが期限切れです";
inline constexpr std::string_view kStateAcceptedLog = "stateパラメータの検証が成功しました: {}";
inline constexpr std::string_view kStateRefusedLog = "stateパラメータの検証に失敗しました: {}";
inline constexpr std::string_view kCallbackAcceptedLog = "コールバック検証が成功しました";

// Sign-in flow
inline constexpr std::string_view kNoBackground = "バックグラウンド処理を開始できません";
inline constexpr std::string_view kSpawnFailed = "バックグラウンド処理を開始できません: {}";
// Sign-in flow
inline constexpr std::string_view kLoginOpened = "APIサーバー経由で認証URLが開かれました。ブラウザで認証を完了してください。";
inline constexpr std::string_view kNoOAuthConfig = "OAuth設定が見つかりません。APIサーバーが利用可能であることを確認してください。";
// Ends in a line break for printing, unlike kStartFailed. The two share their wording up to 失敗 and
// differ after it.
inline constexpr std::string_view kStartFailedPrint = "APIサーバー経由の認証開始に失敗: {}\n";
inline constexpr std::string_view kStartFailed = "APIサーバー経由の認証開始に失敗しました: {}";
inline constexpr std::string_view kBrowserFailed = "ブラウザで認証URLを開けませんでした: {}";
inline constexpr std::string_view kNotWebUrl = "http または https の URL ではありません";
inline constexpr std::string_view kLoginDone = "APIサーバー経由でログインが完了しました";
inline constexpr std::string_view kWaitErrorLog = "コールバック待機エラー: {}";
inline constexpr std::string_view kCallbackErrorTitle = "コールバックエラー";
inline constexpr std::string_view kValidationErrorLog = "コールバック検証エラー: {}";
inline constexpr std::string_view kAuthErrorTitle = "認証エラー";
inline constexpr std::string_view kCallbackOkLog = "APIサーバー経由認証: コールバック受信成功";
inline constexpr std::string_view kCsrfLog = "無効なstateパラメータです（CSRF攻撃の可能性）";
inline constexpr std::string_view kSecurityErrorTitle = "セキュリティエラー";
inline constexpr std::string_view kClientFailed = "APIクライアントの作成に失敗: {}";
inline constexpr std::string_view kApiErrorTitle = "APIエラー";
inline constexpr std::string_view kExchangeFailedLog = "APIサーバー経由のトークン交換に失敗: {}";
inline constexpr std::string_view kExchangeErrorTitle = "トークン交換エラー";
inline constexpr std::string_view kTokenOkLog = "APIサーバー経由認証: トークン取得成功";
// kNotJwtDetailLog and kNotJwtRelogin start with this same sentence and then go on, so matching it
// alone does not tell the three apart.
inline constexpr std::string_view kNotJwt = "受信したトークンがJWT形式ではありません";
inline constexpr std::string_view kBadTokenTitle = "トークン形式が無効です";
// This wording is also contained in kRefreshSaveFailedLog, which only puts リフレッシュ in front.
inline constexpr std::string_view kTokenSaveFailedLog = "トークンの保存に失敗: {}";
inline constexpr std::string_view kRefreshSavedLog = "リフレッシュトークンを保存しました";
inline constexpr std::string_view kRefreshSaveFailedLog = "リフレッシュトークンの保存に失敗: {}";
inline constexpr std::string_view kNoProfileLog = "ユーザープロフィールが取得できませんでしたが、認証は成功しました";

// This text and the next name the command start_google_login_via_api, so renaming the command
// means editing both.
inline constexpr std::string_view kNoVerifier = "code_verifierが見つかりません。先にstart_google_login_via_apiを呼び出してください。";
inline constexpr std::string_view kNoRedirectUri = "redirect_uriが見つかりません。先にstart_google_login_via_apiを呼び出してください。";
inline constexpr std::string_view kCallbackFailedLog = "APIサーバー経由の認証コールバック処理に失敗: {}";
inline constexpr std::string_view kCallbackFailedTitle = "APIサーバー経由の認証に失敗しました";
inline constexpr std::string_view kCallbackFailed = "APIサーバー経由の認証コールバック処理に失敗しました: {}";
inline constexpr std::string_view kTokenLengthLog = "受信したトークン長: {}";
inline constexpr std::string_view kTokenPartsLog = "トークンパート数: {}";
// Length first, then number of parts. Both are plain numbers, so swapping them would go unnoticed
// by the formatter.
inline constexpr std::string_view kNotJwtDetailLog = "受信したトークンがJWT形式ではありません。長さ: {}, パート数: {}";
inline constexpr std::string_view kNotJwtRelogin = "受信したトークンがJWT形式ではありません。再ログインしてください。";
inline constexpr std::string_view kJwtOkLog = "JWTトークン形式の検証に成功しました";
inline constexpr std::string_view kJwtSavedLog = "JWTトークンを保存しました";

// Callback server: requests it does not act on
inline constexpr std::string_view kForeignHost = "Invalid Host header";
inline constexpr std::string_view kForeignHostLog = "宛先が異なるリクエストを拒否しました: Host={}";
inline constexpr std::string_view kUnissuedStateLog = "発行していないstateのコールバックのため、サインインの待機を続けます";

// Callback server: the pages the browser shows
inline constexpr std::string_view kRunningPage =
    "<html><body><h1>OAuth callback server is running</h1><p>このサーバーはOAuth認証のコールバックを待機しています。</p></body></html>";
inline constexpr std::string_view kPageSucceededTitle = "認証完了";
inline constexpr std::string_view kPageFailedTitle = "認証エラー";
inline constexpr std::string_view kPageSucceededText = "認証が正常に完了しました。<br>このウィンドウを閉じてアプリに戻ってください。";
inline constexpr std::string_view kPageFailedText =
    "認証中にエラーが発生しました。<br>このウィンドウを閉じてアプリに戻り、再度お試しください。";
// In the received-callback log line, for a code that arrived (the code itself is never logged).
inline constexpr std::string_view kCodeReceived = "受信済み";

}  // namespace tarnwick::features::oauth::messages
