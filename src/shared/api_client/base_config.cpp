#include "shared/api_client/base_config.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "shared/api_client/dotenv.hpp"

namespace tarnwick::api {
namespace {

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string variable_or(const platform::Env& env, const char* name, std::string_view fallback) {
    auto value = env.get(name);
    if (!value || !valid_utf8(*value)) return std::string(fallback);
    return *value;
}

}  // namespace

BaseConfig read_base_config(const platform::Env& env) {
    BaseConfig config;
    config.record_api_url = variable_or(env, "RECORD_API_URL", kDefaultRecordApiUrl);
    config.auth_api_url = variable_or(env, "AUTH_API_URL", kDefaultAuthApiUrl);
    return config;
}

void load_dotenv_into_process(const std::filesystem::path& start) {
    auto file = dotenv::find(start);
    if (!file) return;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return;
    platform::ProcessEnv env;
    auto parsed = dotenv::parse(text.str(), [&](const std::string& name) { return env.get(name); });
    for (const auto& [key, value] : parsed.entries) ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
}

const BaseConfig& base_config() {
    static const BaseConfig config = [] {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (!ec) load_dotenv_into_process(cwd);
        return read_base_config(platform::ProcessEnv{});
    }();
    return config;
}

}  // namespace tarnwick::api
