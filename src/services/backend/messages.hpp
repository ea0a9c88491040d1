#pragma once
// Texts of the backend call sequence that every record and category command shares. The UI and the logs
// are read by people and matched by substring, so they stay exactly as they are.
#include <string_view>

namespace tarnwick::services::backend::messages {

inline constexpr std::string_view kClientCreateFailed = "APIクライアント作成失敗: {}";
inline constexpr std::string_view kUsingApiUrl = "使用するAPI URL: {}";
inline constexpr std::string_view kClientCreated = "APIクライアント作成成功: {}";
inline constexpr std::string_view kTokenReadFailed = "トークン情報の読み込みに失敗: {}";
inline constexpr std::string_view kNoToken = "アクセストークンが見つかりません。ログインしてください。";
inline constexpr std::string_view kTokenEmptyLog = "アクセストークンが空です";
inline constexpr std::string_view kTokenEmpty = "アクセストークンが取得できませんでした";
inline constexpr std::string_view kTokenLength = "アクセストークン長: {}文字";
inline constexpr std::string_view kJwtThreeParts = "JWTトークン形式を検出（3パート構成）";
inline constexpr std::string_view kJwtOtherParts = "JWTトークン形式ではない可能性があります（{}パート構成）";
inline constexpr std::string_view kRequestBody = "リクエストボディ: {}";
inline constexpr std::string_view kCallStart = "API呼び出し開始: {} /{}";
inline constexpr std::string_view kCallFailed = "API呼び出し失敗: {}";
inline constexpr std::string_view kCallSucceeded = "API呼び出し成功: status={}";
inline constexpr std::string_view kResponseBody = "レスポンスボディ: {}";
inline constexpr std::string_view kParseFailed = "レスポンスの解析に失敗しました: {}";
inline constexpr std::string_view kParseFailedWithBody = "レスポンスの解析に失敗しました: {} - body: {}";

}  // namespace tarnwick::services::backend::messages
