#pragma once
// The authentication backend's health probe, with an HTTP client of its own.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "platform/context.hpp"
#include "shared/http/https_client.hpp"

namespace tarnwick::services::oauth_config {

inline constexpr std::string_view kProbeUserAgent = "Quorvel-Desktop/1.0";
inline constexpr std::chrono::seconds kProbeTimeout{10};

class HealthProbe {
public:
    static std::expected<HealthProbe, std::string> create(std::string base_url, const platform::HttpSettings& http);

    // GET "{base_url}/health" exactly as the text joins (a base ending in "/" gives "//health"): true for a
    // status in 200-299; false for any other status, a transport failure or a time-out.
    bool healthy();

private:
    HealthProbe(std::string base_url, http::Client client) : base_url_(std::move(base_url)), client_(std::move(client)) {}
    std::string base_url_;
    http::Client client_;  // 10-second limit per request
};

}  // namespace tarnwick::services::oauth_config
