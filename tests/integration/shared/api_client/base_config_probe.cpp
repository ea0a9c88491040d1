// Test helper: starts logging (debug, no colour, standard error) as a tool would, reads the process-wide base
// configuration from several threads at once, changes the environment, reads it again, and prints what it saw
// as one JSON object, with the variables a ".env" might have tried to set.
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/api_client/base_config.hpp"

int main() {
    using namespace tarnwick;
    log::Settings settings;
    settings.filter = log::Filter::from_env_value("debug");
    settings.colour = false;
    settings.out = stderr;
    if (!log::install(settings)) return 3;

    std::vector<const api::BaseConfig*> seen(4);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &api::base_config(); });
    }
    bool one_instance = true;
    for (auto* s : seen) one_instance = one_instance && s == seen[0];
    const auto first = *seen[0];
    nlohmann::ordered_json env = nlohmann::ordered_json::object();
    for (const char* name : {"TARNWICK_LOG", "NO_COLOR", "TARNWICK_EXTRA_CA_CERTS", "SSLKEYLOGFILE"}) {
        const char* value = std::getenv(name);
        env[name] = value ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
    }
    setenv("AUTH_API_URL", "https://changed.example", 1);
    setenv("RECORD_API_URL", "https://changed.example", 1);
    const auto& again = api::base_config();
    auto client = api::ApiClient::create(first.record_api_url, {});
    nlohmann::ordered_json out = {
        {"auth", first.auth_api_url},
        {"record", first.record_api_url},
        {"stable", one_instance && again.auth_api_url == first.auth_api_url && again.record_api_url == first.record_api_url},
        {"record_client", client ? std::string("ok") : client.error().text},
        {"env", env},
    };
    std::cout << out.dump() << "\n";
    return 0;
}
