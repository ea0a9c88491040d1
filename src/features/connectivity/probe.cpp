/*
 * Sends one HEAD request to each probe origin, in order, and condenses the outcomes into a
 * NetworkStatus. The origins come from the environment or a built-in list, transport failures are
 * sorted into kinds that pick the text for the UI, and the tally of 2xx answers decides between
 * online, partly online and offline. Probes are not run in parallel, so three origins that all
 * time out can hold the caller for about 30 seconds.
 */
#include "features/connectivity/probe.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/connectivity/messages.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::connectivity {
namespace {

using auth_error::NetworkErrorKind;

// An upper bound on each probe's limit; the text messages::kProbeTimeout shares the name and needs
// its qualifier here.
constexpr std::chrono::seconds kProbeTimeout{10};

}  // namespace

// Never returns an empty list, which check() relies on. A value such as "a, b,," gives "a" and
// "b": spaces around items are trimmed and empty items dropped.
std::vector<std::string> probe_urls(const platform::Env& env) {
    std::vector<std::string> urls;
    if (auto configured = env.get("TARNWICK_PROBE_URLS"); configured && !configured->empty()) {
        std::string_view rest = *configured;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            auto item = rest.substr(0, comma);
            while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
            if (!item.empty()) urls.emplace_back(item);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        // A value of nothing but commas and spaces falls through to the defaults.
        if (!urls.empty()) return urls;
    }
    return {"https://www.google.com", "https://accounts.google.com", "https://www.googleapis.com"};
}

// Kinds without a case of their own become Unknown, so a new FailureKind still gets a text.
NetworkErrorKind classify(const http::Failure& failure) {
    switch (failure.kind) {
        case http::FailureKind::timeout: return NetworkErrorKind::Timeout;
        case http::FailureKind::resolve: return NetworkErrorKind::DnsResolutionFailed;
        case http::FailureKind::connect: return NetworkErrorKind::ConnectionFailed;
        case http::FailureKind::builder: return NetworkErrorKind::RequestFailed;
        default: return NetworkErrorKind::Unknown;
    }
}

std::expected<NetworkStatus, std::string> check(platform::Context& ctx) {
    // No user agent and no other headers: a probe only asks whether the origin answers. Each probe has 10
    // seconds (a shorter limit set for tests wins).
    auto timeout = std::min<std::chrono::milliseconds>(kProbeTimeout, ctx.http.timeout);
    auto client = http::Client::create({"", timeout, ctx.http.extra_ca_file});
    if (!client) return std::unexpected(fmt::format(messages::kProbeClientFailed, client.error()));
    NetworkStatus status;
    for (const auto& url : probe_urls(ctx.env)) {
        ++status.total_tests;
        auto sent = client->send({http::Method::head, url, {}, std::nullopt});
        if (!sent) {
            const auto kind = classify(sent.error());
            status.errors.push_back({url, kind, std::string(probe_message(kind)), sent.error().message});
        } else if (sent->status >= 200 && sent->status <= 299) {
            // Any other status is an answer without success: it stays in total_tests but adds no
            // entry to errors.
            ++status.successful_connections;
        }
    }
    status.is_online = status.successful_connections >= 1;
    // For three origins, 3 successes give Online, 1 or 2 PartiallyOnline and 0 Offline. Equality
    // is tested first, so a total of 0 would read as Online; the list from probe_urls() is never
    // empty.
    status.connectivity_status = status.successful_connections == status.total_tests ? Connectivity::Online
                                 : status.is_online                                   ? Connectivity::PartiallyOnline
                                                                                      : Connectivity::Offline;
    status.last_check = rfc3339::format_utc_z(ctx.clock.now());
    return status;
}

}  // namespace tarnwick::features::connectivity
