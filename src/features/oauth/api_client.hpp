#pragma once
// The authentication backend's health probe.
#include <chrono>
#include <expected>
#include <string>

#include "platform/context.hpp"
#include "shared/http/https_client.hpp"

namespace tarnwick::features::oauth {

inline constexpr std::string_view kProbeUserAgent = "Quorvel-Desktop/1.0";
inline constexpr std::chrono::seconds kProbeTimeout{10};

class OAuthApiClient {
public:
    static std::expected<OAuthApiClient, std::string> create(std::string base_url, const platform::HttpSettings& http);

    // GET "{base_url}/health" exactly as the text joins (a base ending in "/" gives "//health"): true for a
    // status in 200-299; false for any other status, a transport failure or a time-out.
    bool health();

    // The probe's address for a base URL.
    static std::string health_url(std::string_view base_url) { return std::string(base_url) + "/health"; }

private:
    OAuthApiClient(std::string base_url, http::Client probe) : base_url_(std::move(base_url)), probe_(std::move(probe)) {}
    std::string base_url_;
    http::Client probe_;  // 10-second limit per request
};

}  // namespace tarnwick::features::oauth
