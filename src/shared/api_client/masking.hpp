#pragma once
// What the API client writes to the log in place of credentials: the Authorization header's value and the
// values of the body members access_token, refresh_token, code, code_verifier and state (at any depth).
#include <string>

#include <nlohmann/json.hpp>

#include "shared/http/https_client.hpp"

namespace tarnwick::api {

inline constexpr const char* kMask = "***";

// [("Authorization", "***"), ("Content-Type", "application/json")]
std::string render_masked_headers(const http::Headers& headers);

nlohmann::ordered_json mask_credentials(const nlohmann::ordered_json& body);

// The masked body as one line of JSON (invalid UTF-8 replaced, never throws).
std::string render_masked_body(const nlohmann::ordered_json& body);

}  // namespace tarnwick::api
