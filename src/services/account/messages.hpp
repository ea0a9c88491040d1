#pragma once
// Texts of the account requests. The UI matches them by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::services::account::messages {

inline constexpr std::string_view kNoConfig = "OAuth設定が見つかりません";
inline constexpr std::string_view kNoAccessToken = "アクセストークンが見つかりません";

}  // namespace tarnwick::services::account::messages
