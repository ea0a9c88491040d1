#pragma once
// Texts of the category commands (the call sequence's own texts are in services/backend/messages.hpp).
#include <string_view>

namespace tarnwick::features::category::messages {

inline constexpr std::string_view kInvalidCategoryType = "Invalid category type";
inline constexpr std::string_view kInvalidCategoryTypeLog = "無効なカテゴリータイプ: {}";

inline constexpr std::string_view kListStart = "カテゴリー取得開始";
inline constexpr std::string_view kListFailed = "カテゴリー取得エラー: {}";
inline constexpr std::string_view kListSucceeded = "カテゴリー取得成功: status={}";

// Filled in order by create_category; the unit arrives already rendered, as None or Some("min").
inline constexpr std::string_view kCreateStart = "カテゴリ追加開始: name={}, category_type={}, color={}, sort_order={}, unit={}";
inline constexpr std::string_view kCreateSucceeded = "カテゴリー作成成功: {}";

inline constexpr std::string_view kUpdateStart = "カテゴリー更新開始: id={}, name={}, color={}, sort_order={}, unit={}";
inline constexpr std::string_view kUpdateFailed = "カテゴリー更新エラー: {}";
inline constexpr std::string_view kUpdateSucceeded = "カテゴリー更新成功: status={}";

inline constexpr std::string_view kDeleteStart = "カテゴリー削除開始: id={}";
inline constexpr std::string_view kDeleteFailed = "カテゴリー削除エラー: {}";
inline constexpr std::string_view kDeleteSucceeded = "カテゴリー削除成功: status={}";

}  // namespace tarnwick::features::category::messages
