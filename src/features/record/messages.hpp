#pragma once
// Texts of the record commands; the call sequence's own texts are in services/backend/messages.hpp. The UI
// and the logs are read by people and matched by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::record::messages {

inline constexpr std::string_view kInvalidActionLog = "無効なアクション: {}";
inline constexpr std::string_view kInvalidActionMessage =
    "無効なアクションです。in, break, back, out, log のいずれかを指定してください";
inline constexpr std::string_view kInvalidActionCode = "INVALID_ACTION";

inline constexpr std::string_view kRecordStart =
    "勤怠記録開始: action={}, category_id={}, memo={}, slack_user_id={}, value={}";
inline constexpr std::string_view kRecordSucceeded = "勤怠記録成功: {}";

inline constexpr std::string_view kStatusStart = "勤務状態取得開始";
inline constexpr std::string_view kStatusFailed = "勤務状態取得エラー: {}";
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
