#pragma once
// Texts of the update check. People read them in the log and in the dialog, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::services::updater::messages {

inline constexpr std::string_view kInitFailed = "Updaterの初期化に失敗: {}";
inline constexpr std::string_view kCheckFailed = "アップデートチェックに失敗: {}";
inline constexpr std::string_view kInstallFailed = "アップデートのインストールに失敗: {}";
inline constexpr std::string_view kExpectedParameters = "期待されるリクエストパラーメーター: {}";
inline constexpr std::string_view kSendingCheck = "アップデートチェックリクエストを送信中...";
inline constexpr std::string_view kCheckRequestFailed = "アップデートチェックリクエストが失敗しました: {}";
inline constexpr std::string_view kCheckByHand = "エラーの詳細を確認するため、上記のURLに手動でアクセスしてレスポンスを確認してください";
inline constexpr std::string_view kReleaseNotes = "リリースノート: {}";
inline constexpr std::string_view kDownloadingPercent = "ダウンロード中... {}% ({}/{})";
inline constexpr std::string_view kDownloadingBytes = "ダウンロード中... {} bytes";
inline constexpr std::string_view kInstalling = "ダウンロード完了。インストール中...";
inline constexpr std::string_view kInstalled = "アップデートのインストールが完了しました";
inline constexpr std::string_view kRestartFailed = "再起動に失敗しました: {}";
inline constexpr std::string_view kCheckStart = "アップデートチェックを開始...";
inline constexpr std::string_view kCurrentVersion = "現在のバージョン: {}";
inline constexpr std::string_view kPlatform = "プラットフォーム: target={}, arch={}";
inline constexpr std::string_view kEndpointFromSettings = "アップデートエンドポイントはアプリケーション設定から読み込まれます";
inline constexpr std::string_view kCheckError = "アップデートチェック中にエラーが発生しました: {}";
inline constexpr std::string_view kUpToDate = "アップデートはありません。最新バージョンを使用中です。";
inline constexpr std::string_view kNewVersion = "新しいバージョンが利用可能です: {} -> {}";
inline constexpr std::string_view kDialogTitle = "アップデート確認";
inline constexpr std::string_view kDialogText = "新しいバージョン {} が利用可能です。\n\n現在のバージョン: {}\n\n今すぐアップデートをインストールしますか？";
inline constexpr std::string_view kCancelled = "ユーザーがアップデートをキャンセルしました";
inline constexpr std::string_view kAccepted = "ユーザーがアップデートを承認しました";
inline constexpr std::string_view kInstallError = "アップデートのインストール中にエラーが発生しました: {}";
inline constexpr std::string_view kRestarting = "アップデートがインストールされました。アプリを再起動します...";

}  // namespace tarnwick::services::updater::messages
