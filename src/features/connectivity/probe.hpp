#pragma once
// The connectivity check: a HEAD request to each probe origin in turn, each with its own 10-second limit,
// and what their outcomes say about the network.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "features/auth_error/records.hpp"
#include "features/connectivity/records.hpp"
#include "platform/context.hpp"
#include "shared/http/https_client.hpp"

namespace tarnwick::features::connectivity {

// Google's web home, accounts host and API host; TARNWICK_PROBE_URLS (comma-separated) replaces them.
std::vector<std::string> probe_urls(const platform::Env& env);

// What kind of failure a probe's transport failure was.
auth_error::NetworkErrorKind classify(const http::Failure& failure);

// Probes one after another; the error is messages::kProbeClientFailed.
std::expected<NetworkStatus, std::string> check(platform::Context& ctx);

}  // namespace tarnwick::features::connectivity
