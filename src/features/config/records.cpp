#include "features/config/records.hpp"

#include "shared/json/write.hpp"

namespace tarnwick::features::config {

std::string masked(const UserConfig& config) {
    Json j = json::write(config);
    j["turso_auth_token"] = kTokenMask;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarnwick::features::config
