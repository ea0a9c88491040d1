#include "features/oauth/api_client.hpp"

#include <algorithm>

namespace tarnwick::features::oauth {

std::expected<OAuthApiClient, std::string> OAuthApiClient::create(std::string base_url,
                                                                  const platform::HttpSettings& http) {
    // The probe is the client's only request; its own limit is 10 seconds (a shorter one set for tests wins).
    auto timeout = std::min<std::chrono::milliseconds>(kProbeTimeout, http.timeout);
    auto probe = http::Client::create({std::string(kProbeUserAgent), timeout, http.extra_ca_file});
    if (!probe) return std::unexpected(probe.error());
    return OAuthApiClient(std::move(base_url), std::move(*probe));
}

bool OAuthApiClient::health() {
    auto sent = probe_.send({http::Method::get, health_url(base_url_), {}, std::nullopt});
    return sent && sent->status >= 200 && sent->status <= 299;
}

}  // namespace tarnwick::features::oauth
