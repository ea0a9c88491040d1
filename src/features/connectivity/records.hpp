/*
 * Plain aggregates and one enum that carry connectivity data between the commands, the store and
 * JSON, each paired with a describe overload that ties JSON keys to members. The overload is
 * chosen by its json::Of tag, and a new member needs its own json::field line to be described. The
 * commands fill several of these by position, so member order matters: swapping neighbours of one
 * type, such as reason and user_message, would still compile and put texts under the wrong keys.
 */
#pragma once
// The records of connectivity and offline mode: the commands' arguments, what they answer and the offline
// record the store keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/auth_error/records.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::connectivity {

// The reason is not checked against a list: offline_message() gives a general text for one it does
// not know, and the reason is stored and answered as it came.
struct OfflineArgs {
    std::string reason;
};
constexpr auto describe(json::Of<OfflineArgs>) {
    using R = OfflineArgs;
    return json::record<R>("OfflineArgs", json::Absent::left_out,
                           json::field("reason", &R::reason));
}

// check() derives this from its counts: every probe succeeded, some did, or none.
enum class Connectivity { Online, PartiallyOnline, Offline };
constexpr auto describe(json::Of<Connectivity>) {
    using enum Connectivity;
    // A new enumerator needs its own pair here to have a name in JSON.
    return json::names<Connectivity>("", {{Online, "Online"}, {PartiallyOnline, "PartiallyOnline"}, {Offline, "Offline"}});
}

// One probe that got no answer.
struct ProbeError {
    std::string url;
    // Comes from classify() and also picks the message below.
    auth_error::NetworkErrorKind error_type = auth_error::NetworkErrorKind::Unknown;
    std::string message;
    // The transport's own error text, where message holds the fixed text for the UI.
    std::string technical_details;
};
constexpr auto describe(json::Of<ProbeError>) {
    using R = ProbeError;
    return json::record<R>("", json::Absent::null,
                           json::field("url", &R::url),
                           json::field("error_type", &R::error_type),
                           json::field("message", &R::message),
                           json::field("technical_details", &R::technical_details));
}

// If one origin answers 200, one answers 404 and one times out, the record holds 1 success, 3
// tests, 1 error and PartiallyOnline. The errors and successes therefore need not add up to
// total_tests.
struct NetworkStatus {
    bool is_online = false;
    // Starts as Offline, in step with is_online, so an unfilled record claims no connection.
    Connectivity connectivity_status = Connectivity::Offline;
    std::uint64_t successful_connections = 0;
    std::uint64_t total_tests = 0;
    std::vector<ProbeError> errors;
    // Taken after the last probe has finished, not when the check began.
    std::string last_check;
};
constexpr auto describe(json::Of<NetworkStatus>) {
    using R = NetworkStatus;
    return json::record<R>("NetworkStatus", json::Absent::null,
                           json::field("is_online", &R::is_online),
                           json::field("connectivity_status", &R::connectivity_status),
                           json::field("successful_connections", &R::successful_connections),
                           json::field("total_tests", &R::total_tests),
                           json::field("errors", &R::errors),
                           json::field("last_check", &R::last_check));
}

struct ApiServerStatus {
    bool is_reachable = false;
    // Also false when no token is stored or it could not be loaded, so false alone does not show
    // that the backend rejected a token.
    bool auth_valid = false;
    // Read back from the client rather than copied from the configuration.
    std::string base_url;
    std::string last_check;
    std::optional<std::uint64_t> response_time_ms;  // not measured
};
constexpr auto describe(json::Of<ApiServerStatus>) {
    using R = ApiServerStatus;
    return json::record<R>("ApiServerStatus", json::Absent::null,
                           json::field("is_reachable", &R::is_reachable),
                           json::field("auth_valid", &R::auth_valid),
                           json::field("base_url", &R::base_url),
                           json::field("last_check", &R::last_check),
                           json::field("response_time_ms", &R::response_time_ms));
}

// Repeats the reason and time of the stored OfflineModeInfo and adds what the caller needs to show
// and plan.
struct OfflineModeStatus {
    bool is_offline = true;
    std::string reason;
    std::string user_message;
    std::string switched_at;
    // Tells whether a cached profile was found; other cached data is not looked at.
    bool cached_data_available = false;
    bool auto_retry_enabled = true;
    // Five minutes after a second reading of the clock: a switch at 09:00:00 gives 09:05:00, or
    // slightly later.
    std::optional<std::string> next_retry_at;
};
constexpr auto describe(json::Of<OfflineModeStatus>) {
    using R = OfflineModeStatus;
    return json::record<R>("OfflineModeStatus", json::Absent::null,
                           json::field("is_offline", &R::is_offline),
                           json::field("reason", &R::reason),
                           json::field("user_message", &R::user_message),
                           json::field("switched_at", &R::switched_at),
                           json::field("cached_data_available", &R::cached_data_available),
                           json::field("auto_retry_enabled", &R::auto_retry_enabled),
                           json::field("next_retry_at", &R::next_retry_at));
}

// Built when at least one probe succeeded; otherwise the command answers with an error text
// instead.
struct OnlineModeStatus {
    bool is_online = true;
    std::string restored_at;
    std::string user_message;
    bool sync_required = true;
    // switch_to_online_mode leaves this empty while it sets sync_required, so an empty list does
    // not mean that no sync is wanted.
    std::vector<std::string> pending_operations;
};
constexpr auto describe(json::Of<OnlineModeStatus>) {
    using R = OnlineModeStatus;
    return json::record<R>("OnlineModeStatus", json::Absent::null,
                           json::field("is_online", &R::is_online),
                           json::field("restored_at", &R::restored_at),
                           json::field("user_message", &R::user_message),
                           json::field("sync_required", &R::sync_required),
                           json::field("pending_operations", &R::pending_operations));
}

// Stored under keys::kOfflineModeInfo while the client works offline.
struct OfflineModeInfo {
    bool enabled = true;
    std::string reason;
    std::string switched_at;
    // Left empty when the switch to offline writes the record.
    std::optional<std::string> last_online_check;
};
// These keys are also the stored form: after a rename, records saved earlier would no longer
// match.
constexpr auto describe(json::Of<OfflineModeInfo>) {
    using R = OfflineModeInfo;
    return json::record<R>("OfflineModeInfo", json::Absent::null,
                           json::field("enabled", &R::enabled),
                           json::field("reason", &R::reason),
                           json::field("switched_at", &R::switched_at),
                           json::field("last_online_check", &R::last_online_check));
}

// The text shown for a probe's kind of failure.
std::string_view probe_message(auth_error::NetworkErrorKind kind);
// The text shown on going offline for a reason ("network_timeout", "dns_failure", "connection_failed", ...).
std::string_view offline_message(const std::string& reason);

}  // namespace tarnwick::features::connectivity
