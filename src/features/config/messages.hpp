#pragma once
// Texts of the user's own settings. The UI shows them and people read the logs, so they stay exactly as they
// are.
#include <string_view>

namespace tarnwick::features::config::messages {

// Answers
inline constexpr std::string_view kLoaded = "設定を取得しました";
inline constexpr std::string_view kNotFound = "設定が見つかりません";
inline constexpr std::string_view kSaved = "設定を保存しました";

// Failures, as the user sees them
inline constexpr std::string_view kConfigurationError = "設定エラー: {}。システム管理者に連絡してください。";
inline constexpr std::string_view kStorageError = "ストレージエラー: {}";
inline constexpr std::string_view kApiError = "API エラー: {}。後で再試行してください。";
inline constexpr std::string_view kAuthError = "認証エラー: {}";
inline constexpr std::string_view kAuthFailed = "認証に失敗しました。設定を確認してください。";
inline constexpr std::string_view kNetworkTimeout = "リクエストがタイムアウトしました。ネットワーク接続を確認してください。";
inline constexpr std::string_view kNetworkConnect = "ネットワークに接続できません。インターネット接続を確認してください。";
inline constexpr std::string_view kNetworkError = "ネットワークエラー: {}";
// Words a network failure's detail is matched by.
inline constexpr std::string_view kTimeoutWord = "タイムアウト";
inline constexpr std::string_view kConnectWord = "接続";

// Details of the failures
inline constexpr std::string_view kParseError = "JSON パース エラー: {}";
inline constexpr std::string_view kNoConfigDir = "設定ディレクトリが見つかりません";
inline constexpr std::string_view kFileError = "ファイル操作エラー: {}";
inline constexpr std::string_view kFileNotFound = "ファイルが見つかりません";
inline constexpr std::string_view kNoPermission = "ファイルへのアクセス権限がありません";
inline constexpr std::string_view kUnreadable = "<JSON として読めないため省略>";

// Log lines of the commands
inline constexpr std::string_view kGetStart = "get_user_config: 設定取得開始";
inline constexpr std::string_view kGetFailed = "get_user_config: エラー発生 - {}";
inline constexpr std::string_view kGetSucceeded = "get_user_config: 設定取得成功";
inline constexpr std::string_view kGetConfig = "get_user_config: config = {}";
inline constexpr std::string_view kGetNotFound = "get_user_config: 設定が見つかりません";
inline constexpr std::string_view kSetStart = "set_user_config: 設定保存開始";
inline constexpr std::string_view kSetConfig = "set_user_config: config = {}";
inline constexpr std::string_view kSetFailed = "set_user_config: 保存エラー - {}";
inline constexpr std::string_view kSetSucceeded = "set_user_config: 設定保存成功";

// Log lines of the file
inline constexpr std::string_view kLoadPath = "load_user_config: 設定ファイルパス = {}";
inline constexpr std::string_view kLoadMissing = "load_user_config: 設定ファイルが存在しません";
inline constexpr std::string_view kLoadRead = "load_user_config: 設定ファイル読み込み成功";
inline constexpr std::string_view kLoadText = "load_user_config: 設定内容 = {}";
inline constexpr std::string_view kLoadParsed = "load_user_config: 設定パース成功 - user_id='{}', user_name='{}'";
inline constexpr std::string_view kSavePath = "save_user_config: 設定ファイルパス = {}";
inline constexpr std::string_view kSaveUser = "save_user_config: user_id='{}', user_name='{}'";
inline constexpr std::string_view kSaveText = "save_user_config: 保存する内容 = {}";
inline constexpr std::string_view kSaveWritten = "save_user_config: ファイル書き込み成功";

}  // namespace tarnwick::features::config::messages
