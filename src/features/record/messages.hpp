#pragma once
// Texts of the record and category commands. The UI and the logs are read by people and matched by
// substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::record::messages {

inline constexpr std::string_view kClientCreateFailed = "APIクライアント作成失敗: {}";
inline constexpr std::string_view kUsingApiUrl = "使用するAPI URL: {}";
inline constexpr std::string_view kClientCreated = "APIクライアント作成成功: {}";
inline constexpr std::string_view kTokenReadFailed = "トークン情報の読み込みに失敗: {}";
inline constexpr std::string_view kNoToken = "アクセストークンが見つかりません。ログインしてください。";
inline constexpr std::string_view kTokenEmptyLog = "アクセストークンが空です";
inline constexpr std::string_view kTokenEmpty = "アクセストークンが取得できませんでした";
inline constexpr std::string_view kTokenLength = "アクセストークン長: {}文字";
inline constexpr std::string_view kParseFailed = "レスポンスの解析に失敗しました: {}";
inline constexpr std::string_view kParseFailedWithBody = "レスポンスの解析に失敗しました: {} - body: {}";

inline constexpr std::string_view kInvalidActionLog = "無効なアクション: {}";
inline constexpr std::string_view kInvalidActionMessage =
    "無効なアクションです。in, break, back, out, log のいずれかを指定してください";
inline constexpr std::string_view kInvalidActionCode = "INVALID_ACTION";

inline constexpr std::string_view kRecordStart =
    "勤怠記録開始: action={}, category_id={}, memo={}, slack_user_id={}, value={}";
inline constexpr std::string_view kJwtThreeParts = "JWTトークン形式を検出（3パート構成）";
inline constexpr std::string_view kJwtOtherParts = "JWTトークン形式ではない可能性があります（{}パート構成）";
inline constexpr std::string_view kRequestBody = "リクエストボディ: {}";
inline constexpr std::string_view kCallStart = "API呼び出し開始: {} /{}";
inline constexpr std::string_view kCallFailed = "API呼び出し失敗: {}";
inline constexpr std::string_view kCallSucceeded = "API呼び出し成功: status={}";
inline constexpr std::string_view kResponseBody = "レスポンスボディ: {}";
inline constexpr std::string_view kRecordSucceeded = "勤怠記録成功: {}";

inline constexpr std::string_view kStatusStart = "勤務状態取得開始";
inline constexpr std::string_view kStatusFailed = "勤務状態取得エラー（デフォルト状態を返却）: {}";
inline constexpr std::string_view kStatusSucceeded = "勤務状態取得成功: status={}";
inline constexpr std::string_view kStatusParsed = "勤務状態: {}";

inline constexpr std::string_view kHistoryStart = "勤怠履歴取得開始: year={}, month={}";
inline constexpr std::string_view kHistoryFailed = "履歴取得エラー: {}";
inline constexpr std::string_view kHistorySucceeded = "履歴取得成功: status={}";

inline constexpr std::string_view kUpdateStart =
    "勤怠記録更新開始: id={}, category_id={}, action={}, datetime={}, memo={}, value={}";
inline constexpr std::string_view kUpdateFailed = "記録更新エラー: {}";
inline constexpr std::string_view kUpdateSucceeded = "記録更新成功: status={}";

inline constexpr std::string_view kDeleteStart = "勤怠記録削除開始: id={}";
inline constexpr std::string_view kDeleteFailed = "記録削除エラー: {}";
inline constexpr std::string_view kDeleteSucceeded = "記録削除成功: status={}";

}  // namespace tarnwick::features::record::messages
