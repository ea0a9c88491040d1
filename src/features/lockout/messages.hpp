#pragma once
// Texts of the failure counter and the lockout. The UI shows the messages, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::features::lockout::messages {

inline constexpr std::string_view kFailed = "認証に失敗しました。再試行してください。";
inline constexpr std::string_view kFailedWarning = "認証に{}回失敗しました。あと{}回失敗するとアカウントが一時的にロックされます。";
inline constexpr std::string_view kViolation =
    "セキュリティ上の理由により、一時的にログイン機能が無効化されました。30分後に再試行してください。";
inline constexpr std::string_view kLocked = "セキュリティロックアウト中です。あと{}分{}秒後に再試行できます。";
inline constexpr std::string_view kUnlocked = "ログイン可能です。";

// Console
inline constexpr std::string_view kClearFailedPrint = "セキュリティ違反時のトークンクリアに失敗: {}\n";
inline constexpr std::string_view kViolationPrint = "セキュリティ違反を検出: {}回の認証失敗 (エラータイプ: {})\n";

}  // namespace tarnwick::features::lockout::messages
