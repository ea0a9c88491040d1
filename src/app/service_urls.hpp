#pragma once
#include "platform/context.hpp"
#include "shared/api_client/base_config.hpp"

namespace tarnwick::app {

// The process's backend base URLs, read once on first use.
inline platform::ServiceUrls process_service_urls() {
    const auto& config = api::base_config();
    return {config.auth_api_url, config.record_api_url};
}

}  // namespace tarnwick::app
