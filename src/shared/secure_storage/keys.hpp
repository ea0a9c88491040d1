#pragma once
// Every key the program reads or writes in the token store, named once. The values outlive the program
// (a user's store from an older version is read by the next), so a key's text never changes. (Texts, not
// views: the store takes its keys as std::string.)
#include <array>
#include <string>
#include <string_view>

namespace tarnwick::secure_storage::keys {

// The backend's bearer token (a JWT).
inline const std::string kApiJwtToken = "api_jwt_token";

// The Google token set: the store keeps it under this prefix ("google_access_token", "google_refresh_token",
// "google_expires_at", "google_token_type", "google_scope"; see Store::save_token_set).
inline const std::string kGoogleTokenSet = "google";
// Members of the token set that some callers read or write on their own.
inline const std::string kGoogleAccessToken = "google_access_token";
inline const std::string kGoogleRefreshToken = "google_refresh_token";

// The signed-in user's profile (a UserProfile record).
inline const std::string kGoogleUserProfile = "google_user_profile";

// The sign-in in progress: written when it starts; the verifier and the redirect URI are read back by the
// callback command, the state and the port never are.
inline const std::string kOAuthState = "oauth_state";
inline const std::string kOAuthCodeVerifier = "oauth_code_verifier";
inline const std::string kOAuthRedirectUri = "oauth_redirect_uri";
inline const std::string kOAuthServerPort = "oauth_server_port";

// That the client works offline (an OfflineModeInfo record).
inline const std::string kOfflineModeInfo = "offline_mode_info";

// Settings of the backend's database, which no client may hold: the credential audit looks them up and
// requires every one of them to be absent.
inline constexpr std::array<std::string_view, 10> kDatabaseSettings = {
    "database_url",     "database_password", "database_username", "database_connection_string",
    "turso_database_url", "turso_auth_token", "db_credentials",    "connection_string",
    "sqlite_path",      "db_config"};

}  // namespace tarnwick::secure_storage::keys
