#pragma once
// What the API client writes to the log in place of credentials: the Authorization header's value and the
// values of the body members access_token, refresh_token, code, code_verifier and state (at any depth).
#include <string>

#include "platform/json.hpp"

#include "shared/http/https_client.hpp"

namespace tarnwick::api {

inline constexpr const char* kMask = "***";

// [("Authorization", "***"), ("Content-Type", "application/json")]
std::string render_masked_headers(const http::Headers& headers);

Json mask_credentials(const Json& body);

// The masked body as one line of JSON (invalid UTF-8 replaced, never throws).
std::string render_masked_body(const Json& body);

}  // namespace tarnwick::api
