#pragma once
// The connectivity check: a HEAD request to each probe origin in turn, each with its own 10-second limit,
// and what their outcomes say about the network.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "features/auth_error/classify.hpp"
#include "platform/context.hpp"
#include "shared/http/https_client.hpp"

namespace tarnwick::features::connectivity {

// Google's web home, accounts host and API host; TARNWICK_PROBE_URLS (comma-separated) replaces them.
std::vector<std::string> probe_urls(const platform::Env& env);

struct ProbeError {
    std::string url;
    auth_error::NetworkErrorKind kind;
    std::string technical_details;
};

struct NetworkStatus {
    std::uint64_t successful = 0;
    std::uint64_t total = 0;
    std::vector<ProbeError> errors;
    std::chrono::system_clock::time_point last_check;
};

// What kind of failure a probe's transport failure was.
auth_error::NetworkErrorKind classify(const http::Failure& failure);

// Probes one after another; the error is "HTTPクライアントの作成に失敗: {}".
std::expected<NetworkStatus, std::string> check(platform::Context& ctx);

Json to_json(const NetworkStatus& status);

}  // namespace tarnwick::features::connectivity
