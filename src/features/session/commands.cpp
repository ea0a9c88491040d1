#include "features/session/commands.hpp"

#include <fmt/format.h>

#include "services/account/messages.hpp"
#include "services/account/requests.hpp"
#include "services/oauth_config/config.hpp"
#include "services/tokens/google_tokens.hpp"
#include "services/profile/user_profile.hpp"
#include "features/session/people.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::session {
namespace {

using bridge::arg;
using A = bridge::ArgType;
using namespace std::chrono_literals;
constexpr std::string_view T = services::account::kLogTarget;
constexpr std::string_view kJwtKey = "api_jwt_token";
const std::string& kProfileKey = secure_storage::keys::kGoogleUserProfile;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// --- restore_session ----------------------------------------------------------------------------------

Json restored(const services::profile::UserProfile& p) {
    Json j = Json::object();
    j["success"] = true;
    j["requires_login"] = false;
    j["message"] = "セッションを復元しました。";
    j["user_profile"] = json::write(p);
    return j;
}

Json login_required() {
    log::info(T, "❌ セッション復元に失敗。再ログインが必要です。");
    Json j = Json::object();
    j["success"] = false;
    j["requires_login"] = true;
    j["message"] = fmt::format("再ログインが必要です: {}", "有効なセッション情報が見つかりません");
    j["user_profile"] = nullptr;
    return j;
}

// The Google token set, renewed when due, traded at the backend for a new JWT.
bridge::Result restore_with_google(platform::Context& ctx, secure_storage::Store& store) {
    log::info(T, "🔄 Google OAuthトークンでの復元を試みます...");
    services::tokens::TokenManager tokens(ctx);
    auto set = tokens.get_tokens();
    if (!set) return std::unexpected(set.error());
    if (!*set) {
        log::info(T, "❌ Google OAuthトークンが見つかりません");
        return login_required();
    }
    log::info(T, "📦 Google OAuthトークンが見つかりました");
    if (!(*set)->refresh_token) {
        log::warn(T, "⚠️ リフレッシュトークンがありません");
        return login_required();
    }
    log::info(T, "🔑 リフレッシュトークンがあります。自動更新を試みます...");

    auto config = services::oauth_config::load_effective_config(ctx);
    if (!config) return std::unexpected(config.error());
    if (!*config) {
        log::warn(T, "⚠️ OAuth設定が見つかりません");
        return login_required();
    }

    auto renewed = tokens.refresh_if_needed((*config)->client_id);
    if (!renewed) {
        log::warn(T, "⚠️ トークン自動更新に失敗: {}", renewed.error());
        return login_required();
    }
    const bool was_renewed = renewed->has_value();
    if (was_renewed) log::info(T, "✅ トークン自動更新成功");
    else log::info(T, "ℹ️ トークン更新不要（まだ有効）");
    const std::string access_token = was_renewed ? (*renewed)->access_token : (*set)->access_token;

    auto client = api::ApiClient::create((*config)->api_base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);
    auto answer = client->refresh_bearer_token(access_token);
    // An answer without a usable JWT restores nothing: storing it would only fail the next request.
    std::optional<std::string> failure;
    if (!answer) failure = answer.error().text;
    else if (!services::tokens::is_jwt_form(answer->access_token)) failure = "JWT形式ではないトークンを受信しました";
    if (failure) {
        if (was_renewed) log::warn(T, "⚠️ JWT再取得に失敗: {}", *failure);
        else log::warn(T, "⚠️ JWT取得に失敗: {}", *failure);
        return login_required();
    }
    if (auto saved = store.set_string(std::string(kJwtKey), answer->access_token); !saved)
        return std::unexpected(saved.error());

    if (answer->user) {
        auto user = services::profile::from_backend(*answer->user);
        if (auto saved = store.set_json(kProfileKey, json::write(user)); !saved) return std::unexpected(saved.error());
        if (was_renewed) log::info(T, "✅ セッション復元成功（JWT再取得）: {} ({})", user.name, user.email);
        else log::info(T, "✅ セッション復元成功: {} ({})", user.name, user.email);
        return restored(user);
    }
    auto cached = services::profile::load_cached(store);
    if (!cached) return std::unexpected(cached.error());
    if (!*cached) return login_required();
    log::info(T, "✅ セッション復元成功（キャッシュプロフィール使用）: {} ({})", (*cached)->name, (*cached)->email);
    return restored(**cached);
}

bridge::Result restore_session(const JwtExpiryReader& read_expiry, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    log::info(T, "🔄 セッション復元を開始...");
    auto jwt = store.get_string(std::string(kJwtKey));
    if (!jwt) return std::unexpected(jwt.error());
    log::info(T, "📦 API JWTトークン: {}", *jwt ? "あり" : "なし");

    auto value = store.get_value(kProfileKey);
    if (!value) return std::unexpected(value.error());
    if (!*value) {
        log::info(T, "❌ プロフィールが見つかりません");
        return restore_with_google(ctx, store);
    }
    auto cached = json::read<services::profile::UserProfile>(**value);
    if (!cached) {
        log::warn(T, "⚠️ プロフィールのデシリアライズに失敗: {} - 古いデータを削除します", cached.error());
        (void)store.remove(kProfileKey);
        return restore_with_google(ctx, store);
    }
    log::info(T, "📦 プロフィールが見つかりました: {} ({})", cached->name, cached->email);
    if (!*jwt) {
        log::warn(T, "⚠️ プロフィールはあるがJWTトークンがありません");
        return restore_with_google(ctx, store);
    }
    auto expiry = read_expiry(**jwt, ctx.clock);
    if (!expiry) {
        log::warn(T, "⚠️ JWT有効期限チェックでエラー: {} - プロフィールは存在するため復元を試みます", expiry.error());
        log::info(T, "✅ セッション復元成功（JWT検証スキップ）: {} ({})", cached->name, cached->email);
        return restored(*cached);
    }
    if (expiry->remaining_seconds <= 0) {
        log::info(T, "⏰ JWTトークンが期限切れです（{}秒前）", -expiry->remaining_seconds);
        return restore_with_google(ctx, store);
    }
    log::info(T, "✅ JWTトークンは有効です（残り{}秒）", expiry->remaining_seconds);
    log::info(T, "✅ セッション復元成功: {} ({})", cached->name, cached->email);
    return restored(*cached);
}

// --- status -------------------------------------------------------------------------------------------

// Whether the Google token set is missing or has 5 minutes or less left; the store's error as is.
std::expected<bool, std::string> google_tokens_stale(secure_storage::Store& store, const platform::Clock& clock) {
    auto set = store.load_token_set(secure_storage::keys::kGoogleTokenSet);
    if (!set) return std::unexpected(set.error());
    return !*set || (*set)->expires_at <= clock.now() + 5min;
}

bridge::Result get_login_status(const JwtExpiryReader& read_expiry, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto jwt = store.get_string(std::string(kJwtKey));
    if (!jwt) return std::unexpected(jwt.error());
    if (*jwt) {
        console::print("✅ API JWTトークンが見つかりました (長さ: {})\n", (*jwt)->size());
        auto expiry = read_expiry(**jwt, ctx.clock);
        if (!expiry) {
            console::print("⚠️ JWT有効期限チェックでエラー: {}\n", expiry.error());
            return Json("TokenExpired");
        }
        if (expiry->expired) {
            console::print("⚠️ JWTトークンが期限切れです（{}秒前）\n", -expiry->remaining_seconds);
            return Json("TokenExpired");
        }
        if (expiry->expiring_soon) console::print("⚠️ JWTトークンがまもなく期限切れです（残り{}秒）\n", expiry->remaining_seconds);
        else console::print("✅ JWTトークンは有効です（残り{}秒）\n", expiry->remaining_seconds);
        return Json("LoggedIn");
    }
    auto google = store.get_string("google_access_token");
    if (!google) return std::unexpected(google.error());
    if (!*google) {
        console::print("❌ アクセストークンが見つかりません\n");
        return Json("NotLoggedIn");
    }
    console::print("✅ アクセストークンが見つかりました (長さ: {})\n", (*google)->size());
    auto stale = google_tokens_stale(store, ctx.clock);
    if (!stale) {
        console::print("⚠️ トークン有効期限のチェックに失敗: {}\n", stale.error());
        return Json("LoggedIn");
    }
    if (*stale) {
        console::print("⚠️ トークンが期限切れです\n");
        return Json("TokenExpired");
    }
    console::print("✅ トークンは有効です\n");
    return Json("LoggedIn");
}

// Looks at the Google token set only.
bridge::Result get_login_status_detailed(const bridge::Args&, platform::Context& ctx) {
    services::tokens::TokenManager tokens(ctx);
    auto set = tokens.get_tokens();
    if (!set) return std::unexpected(set.error());
    Json j = Json::object();
    if (!*set) {
        j["status"] = "NotLoggedIn";
        j["requires_reauth"] = true;
        j["token_expires_at"] = nullptr;
        j["remaining_seconds"] = nullptr;
        j["last_refresh_attempt"] = nullptr;
        j["error_message"] = "ログインが必要です。";
        return j;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::seconds>((*set)->expires_at - ctx.clock.now()).count();
    const bool expired = remaining <= 0;
    j["status"] = expired ? "TokenExpired" : "LoggedIn";
    j["requires_reauth"] = expired;
    j["token_expires_at"] = rfc3339::format_utc((*set)->expires_at);
    j["remaining_seconds"] = static_cast<std::int64_t>(remaining);
    j["last_refresh_attempt"] = nullptr;
    if (expired) j["error_message"] = "アクセストークンが期限切れです。再ログインが必要です。";
    else if (remaining <= 300) j["error_message"] = "トークンの有効期限が近づいています。自動更新を試行します。";
    else j["error_message"] = nullptr;
    return j;
}

// --- profile ------------------------------------------------------------------------------------------

bridge::Result get_user_profile(const bridge::Args&, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto cached = services::profile::load_cached(store);
    if (!cached) {
        console::print("❌ ユーザープロフィールの取得に失敗: {}\n", cached.error());
        return std::unexpected(cached.error());
    }
    if (!*cached) {
        console::print("⚠️ ユーザープロフィールが保存されていません\n");
        return Json(nullptr);
    }
    console::print("✅ ユーザープロフィールを取得: {} ({})\n", (*cached)->name, (*cached)->email);
    return json::write(**cached);
}

bridge::Result fetch_user_profile(const bridge::Args& args, platform::Context& ctx) {
    auto fetched = fetch_profile(ctx, args.str("accessToken"));
    if (!fetched) return std::unexpected(fetched.error());
    return json::write(*fetched);
}

bridge::Result get_and_save_user_profile(const bridge::Args&, platform::Context& ctx) {
    auto base_url = services::account::configured_base_url(ctx);
    if (!base_url) return std::unexpected(base_url.error());
    auto store = secure_storage::Store::open(ctx.env);
    auto set = store.load_token_set(secure_storage::keys::kGoogleTokenSet);
    if (!set) return std::unexpected(set.error());
    if (!*set) return fail(services::account::messages::kNoAccessToken);
    auto stale = google_tokens_stale(store, ctx.clock);
    if (!stale) return std::unexpected(stale.error());
    if (*stale) return fail("アクセストークンが期限切れです。再ログインしてください。");

    auto client = api::ApiClient::create(*base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);
    if (!client->verify_token((*set)->access_token)) return fail("アクセストークンが無効です。再ログインしてください。");

    auto user = fetch_profile(ctx, (*set)->access_token);
    if (!user) return std::unexpected(user.error());
    if (auto saved = store.set_json(kProfileKey, json::write(*user)); !saved) return std::unexpected(saved.error());

    // The backend's copy and the sign-in history are best-effort: the cached profile is what the client uses.
    if (auto registered = services::account::save_user(ctx, *user)) {
        console::print("ユーザー情報をAPIサーバー経由でデータベースに保存しました\n");
        if (auto logged = services::account::log_event(ctx, user->id, "login_success"); !logged)
            console::eprint("ログイン履歴の記録に失敗しました: {}\n", logged.error());
    } else {
        console::eprint("APIサーバー経由でのユーザー情報保存に失敗しました: {}\n", registered.error());
        console::print("オフラインモードとして動作を継続します（ローカルキャッシュを使用）\n");
    }
    return json::write(*user);
}

// --- logout -------------------------------------------------------------------------------------------

bridge::Result logout(const bridge::Args&, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    // The logout event needs the user's id; without a readable profile there is none to send.
    if (auto cached = services::profile::load_cached(store); cached && *cached) {
        if (auto logged = services::account::log_event(ctx, (*cached)->id, "logout"); !logged)
            console::eprint("ログアウトイベントの記録に失敗しました: {}\n", logged.error());
    }
    if (auto cleared = store.clear_token_set(secure_storage::keys::kGoogleTokenSet); !cleared)
        return std::unexpected(cleared.error());
    (void)store.remove(std::string(kJwtKey));
    (void)store.remove(kProfileKey);
    console::print("ログアウトが完了しました。全てのトークンとキャッシュがクリアされました。\n");
    return Json(nullptr);
}

}  // namespace

bridge::CommandList commands() {
    return commands_with([](std::string_view jwt, const platform::Clock& clock) {
        return services::tokens::jwt_expiry_from_payload(jwt, clock.now());
    });
}

bridge::CommandList commands_with(JwtExpiryReader reader) {
    return {
        {"restore_session", {},
         [reader](const bridge::Args&, platform::Context& ctx) { return restore_session(reader, ctx); },
         "SessionRestoreResult"},
        {"get_login_status", {},
         [reader](const bridge::Args&, platform::Context& ctx) { return get_login_status(reader, ctx); },
         "LoginStatus"},
        {"fetch_user_profile", {arg("accessToken", A::string)}, fetch_user_profile, "UserProfile"},
        {"get_and_save_user_profile", {}, get_and_save_user_profile, "UserProfile"},
        {"get_login_status_detailed", {}, get_login_status_detailed, "DetailedLoginStatus"},
        {"logout", {}, logout, "null"},
        {"get_user_profile", {}, get_user_profile, "UserProfile | null"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"UserProfile", R"(interface UserProfile {
  id: string;
  email: string;
  name: string;
  picture: string | null;
  verified_email: boolean;
  locale: string | null;
})"},
        {"SessionRestoreResult", R"(interface SessionRestoreResult {
  success: boolean;
  requires_login: boolean;
  message: string;
  user_profile: UserProfile | null;
})"},
        {"LoginStatus", R"(type LoginStatus = 'NotLoggedIn' | 'LoggingIn' | 'LoggedIn' | 'TokenExpired' | { Error: string };)"},
        {"DetailedLoginStatus", R"(interface DetailedLoginStatus {
  status: LoginStatus;
  requires_reauth: boolean;
  token_expires_at: string | null;
  remaining_seconds: number | null;
  last_refresh_attempt: string | null;
  error_message: string | null;
})"},
    };
}

}  // namespace tarnwick::features::session
