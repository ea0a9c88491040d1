#pragma once
// Texts of the update check: its log lines (all under the target quorvel_lib::features::updater), the
// confirmation dialog and the three failure texts. The logs are read by people and matched by substring, so
// they stay exactly as they are. The details filled into them (a manifest's fault, libcurl's words) are in
// English where they are made.
#include <string_view>

namespace tarnwick::services::updater::messages {

inline constexpr std::string_view kLogTarget = "quorvel_lib::features::updater";

// The failures, each with the detail it carries.
inline constexpr std::string_view kInitFailed = "Updaterの初期化に失敗: {}";
inline constexpr std::string_view kCheckFailed = "アップデートチェックに失敗: {}";
inline constexpr std::string_view kInstallFailed = "アップデートのインストールに失敗: {}";

// The pass, in order.
inline constexpr std::string_view kStarting = "アップデートチェックを開始...";
inline constexpr std::string_view kCurrentVersion = "現在のバージョン: {}";
inline constexpr std::string_view kPlatform = "プラットフォーム: target={}, arch={}";
inline constexpr std::string_view kEndpointFromSettings = "アップデートエンドポイントはアプリケーション設定から読み込まれます";
inline constexpr std::string_view kExpectedParameters = "期待されるリクエストパラーメーター: {}";
inline constexpr std::string_view kExpectedParametersValue = "target={}&arch={}&current_version={}";
inline constexpr std::string_view kSendingCheck = "アップデートチェックリクエストを送信中...";
inline constexpr std::string_view kCheckRequestFailed = "アップデートチェックリクエストが失敗しました: {}";
inline constexpr std::string_view kCheckManually =
    "エラーの詳細を確認するため、上記のURLに手動でアクセスしてレスポンスを確認してください";
inline constexpr std::string_view kReleaseNotes = "リリースノート: {}";
inline constexpr std::string_view kCheckError = "アップデートチェック中にエラーが発生しました: {}";
inline constexpr std::string_view kNoUpdate = "アップデートはありません。最新バージョンを使用中です。";
inline constexpr std::string_view kUpdateAvailable = "新しいバージョンが利用可能です: {} -> {}";
inline constexpr std::string_view kLeftToPackageManager =
    "このプログラムは置き換えられないため、アップデートはパッケージマネージャーに任せます: {}";
inline constexpr std::string_view kDialogTitle = "アップデート確認";
inline constexpr std::string_view kDialogText =
    "新しいバージョン {} が利用可能です。\n\n現在のバージョン: {}\n\n今すぐアップデートをインストールしますか？";
inline constexpr std::string_view kCancelled = "ユーザーがアップデートをキャンセルしました";
inline constexpr std::string_view kAccepted = "ユーザーがアップデートを承認しました";
inline constexpr std::string_view kProgressPercent = "ダウンロード中... {}% ({}/{})";
inline constexpr std::string_view kProgressBytes = "ダウンロード中... {} bytes";
inline constexpr std::string_view kDownloaded = "ダウンロード完了。インストール中...";
inline constexpr std::string_view kInstalled = "アップデートのインストールが完了しました";
inline constexpr std::string_view kInstallError = "アップデートのインストール中にエラーが発生しました: {}";
inline constexpr std::string_view kRestarting = "アップデートがインストールされました。アプリを再起動します...";
inline constexpr std::string_view kRestartFailed = "再起動に失敗しました: {}";

}  // namespace tarnwick::services::updater::messages
