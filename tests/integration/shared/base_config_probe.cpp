// Test helper: reads the process-wide base configuration from several threads at once, changes the
// environment, reads it again, and prints what it saw as one JSON object.
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/api_client/api_client.hpp"
#include "shared/api_client/base_config.hpp"

int main() {
    using namespace tarnwick;
    std::vector<const api::BaseConfig*> seen(4);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &api::base_config(); });
    }
    bool one_instance = true;
    for (auto* s : seen) one_instance = one_instance && s == seen[0];
    const auto first = *seen[0];
    setenv("AUTH_API_URL", "https://changed.example", 1);
    setenv("RECORD_API_URL", "https://changed.example", 1);
    const auto& again = api::base_config();
    auto client = api::ApiClient::create(first.record_api_url, {});
    nlohmann::ordered_json out = {
        {"auth", first.auth_api_url},
        {"record", first.record_api_url},
        {"stable", one_instance && again.auth_api_url == first.auth_api_url && again.record_api_url == first.record_api_url},
        {"record_client", client ? std::string("ok") : client.error().text},
    };
    std::cout << out.dump() << "\n";
    return 0;
}
