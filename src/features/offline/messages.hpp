#pragma once
// Texts of the offline queue: its log lines, the reasons its store gives, and what an entry's list shows as
// its message. People read the logs and the UI matches texts by substring, so they stay as they are.
#include <string_view>

namespace tarnwick::features::offline::messages {

inline constexpr std::string_view kStoreTarget = "quorvel_lib::features::offline::store";
inline constexpr std::string_view kSenderTarget = "quorvel_lib::features::offline::sender";
inline constexpr std::string_view kServiceTarget = "quorvel_lib::features::offline::service";
inline constexpr std::string_view kCommandsTarget = "quorvel_lib::features::offline::commands";

// --- the store -----------------------------------------------------------------------------------------------

inline constexpr std::string_view kUnavailable = "オフラインキューを使えません: {}";
inline constexpr std::string_view kFailed = "オフラインキューの操作に失敗しました: {}";
// Logged once, when the file is moved: the old name, the new name and why.
inline constexpr std::string_view kMovedAside = "オフラインキューが読めないため退避しました: {} -> {} ({})";
inline constexpr std::string_view kNotOurs = "オフラインキューのデータベースではありません";
inline constexpr std::string_view kCheckFailed = "整合性チェックに失敗しました: {}";
inline constexpr std::string_view kNotAFile = "通常のファイルではありません";
inline constexpr std::string_view kNewerSchema = "新しい版のプログラムで作られたオフラインキューです (版 {})";
inline constexpr std::string_view kNoUser = "ユーザーIDがありません";
inline constexpr std::string_view kBadAction = "無効なアクションです: {}";
inline constexpr std::string_view kBadCategoryType = "無効なカテゴリータイプ: {}";
inline constexpr std::string_view kBadPressedAt = "押した時刻の形式が正しくありません: {}";
inline constexpr std::string_view kKept = "オフライン記録を端末に保存しました: id={}, action={}, category_id={}, 押した時刻={}";

// --- the sender ----------------------------------------------------------------------------------------------

inline constexpr std::string_view kSendStart = "未送信の記録を送信します: {}件";
inline constexpr std::string_view kPosting = "未送信の記録を送信: id={}, action={}, category_id={}, 押した時刻={}";
inline constexpr std::string_view kFound = "送信した記録を特定しました: id={}, record_id={}";
inline constexpr std::string_view kNotArrived = "送信中だった記録はサービスに届いていません。送り直します: id={}";
inline constexpr std::string_view kTimed = "記録を押した時刻に合わせました: id={}, record_id={}, datetime={}";
inline constexpr std::string_view kRefusedLog = "未送信の記録が拒否されました: id={}, {}";
inline constexpr std::string_view kRetry = "未送信の記録の送信に失敗しました。{}ms後に再試行します: id={}, {}";
inline constexpr std::string_view kSignedOut = "認証に失敗したため送信を止めます。再ログイン後に送信します: {}";
inline constexpr std::string_view kOffline = "サービスに接続できないため送信を止めます: {}";
inline constexpr std::string_view kSendEnded = "未送信の記録の送信を終えました: 送信 {}件, 拒否 {}件, 残り {}件";

// --- the commands ---------------------------------------------------------------------------------------------

inline constexpr std::string_view kNotSignedIn = "ログインしていないため、端末に保存した記録を扱えません";
inline constexpr std::string_view kQueueRefused = "オフライン記録を保存できませんでした: {}";
inline constexpr std::string_view kNoSuchEntry = "未送信の記録が見つかりません";
inline constexpr std::string_view kDiscarded = "未送信の記録を破棄しました";
inline constexpr std::string_view kDiscardedLog = "未送信の記録を破棄しました: id={}";
inline constexpr std::string_view kCannotDiscard = "送信中の記録は破棄できません";
inline constexpr std::string_view kResent = "未送信の記録を再送信します";
inline constexpr std::string_view kCannotResend = "送信済みの記録は再送信できません";

// --- when sending runs -----------------------------------------------------------------------------------------

inline constexpr std::string_view kNoBackground = "バックグラウンドで送信できません";
inline constexpr std::string_view kWaitingForSignIn = "認証に失敗したトークンのため、再ログインまで送信しません";
inline constexpr std::string_view kReadsForgotten = "ログアウトしたため、端末に保存した履歴を削除しました";

// --- the record API, as the sender sees it ------------------------------------------------------------------

// The entries' user is not the one signed in (someone else, or nobody): nothing is sent for them.
inline constexpr std::string_view kNotTheirSession = "この記録を記録したアカウントでログインしていません";
// A refusal whose answer gave no reason.
inline constexpr std::string_view kRefusedNoMessage = "サービスが記録を受け付けませんでした";

// An entry's message while the record it became is not in its month's history yet, and when the sender
// stops looking for it.
inline constexpr std::string_view kNotInHistory = "送信した記録が履歴にまだ見つかりません";
inline constexpr std::string_view kNeverInHistory =
    "送信した記録が履歴に見つからないため、押した時刻を設定できませんでした。履歴を確認してください";

}  // namespace tarnwick::features::offline::messages
