#pragma once
// One HTTPS request to the reference backend, answered as status + parsed body.
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/reference_backend.hpp"

namespace tarnwick::test {

using json = nlohmann::ordered_json;

struct Answer {
    int status = 0;         // 0: no answer (transport error)
    std::string text;       // the raw body
    json body;              // parsed body, discarded when not JSON
    httplib::Headers headers;
};

// The body as raw text, for bodies a JSON value cannot carry (not UTF-8, or too deep to dump).
inline Answer call_text(const ReferenceBackend& backend, const std::string& method, const std::string& path,
                        const std::string& payload, const std::optional<std::string>& bearer = std::nullopt) {
    auto client = backend.client();
    httplib::Headers headers;
    if (bearer) headers.emplace("Authorization", "Bearer " + *bearer);
    httplib::Result r = method == "GET"    ? client->Get(path, headers)
                        : method == "POST" ? client->Post(path, headers, payload, "application/json")
                        : method == "PUT"  ? client->Put(path, headers, payload, "application/json")
                                           : client->Delete(path, headers, payload, "application/json");
    if (!r) return {};
    return {r->status, r->body, json::parse(r->body, nullptr, false), r->headers};
}

inline Answer call(const ReferenceBackend& backend, const std::string& method, const std::string& path,
                   const std::optional<json>& body = std::nullopt, const std::optional<std::string>& bearer = std::nullopt) {
    return call_text(backend, method, path, body ? body->dump() : std::string(), bearer);
}

}  // namespace tarnwick::test
