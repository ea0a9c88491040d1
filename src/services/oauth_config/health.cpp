#include "services/oauth_config/health.hpp"

#include <algorithm>

#include "shared/try.hpp"

namespace tarnwick::services::oauth_config {

std::expected<HealthProbe, std::string> HealthProbe::create(std::string base_url, const platform::HttpSettings& http) {
    // The probe is the client's only request; its own limit is 10 seconds (a shorter one set for tests wins).
    auto timeout = std::min<std::chrono::milliseconds>(kProbeTimeout, http.timeout);
    auto client = TRY(http::Client::create({std::string(kProbeUserAgent), timeout, http.extra_ca_file}));
    return HealthProbe(std::move(base_url), std::move(client));
}

bool HealthProbe::healthy() {
    auto sent = client_.send({http::Method::get, base_url_ + "/health", {}, std::nullopt});
    return sent && sent->status >= 200 && sent->status <= 299;
}

}  // namespace tarnwick::services::oauth_config
