/*
 * Turns failure kinds and offline reasons into UI texts by searching two small constant tables,
 * with a general text when no row matches. The returned views point at constants, so they stay
 * valid for the whole run.
 */
#include "features/connectivity/records.hpp"

#include <algorithm>

#include "features/connectivity/messages.hpp"

namespace tarnwick::features::connectivity {
namespace {

namespace msg = messages;
using auth_error::NetworkErrorKind;

struct ProbeRow {
    NetworkErrorKind kind;
    std::string_view message;
};
constexpr ProbeRow kProbeRows[] = {
    {NetworkErrorKind::Timeout, msg::kProbeTimeout},
    {NetworkErrorKind::DnsResolutionFailed, msg::kProbeDns},
    {NetworkErrorKind::ConnectionFailed, msg::kProbeConnect},
    {NetworkErrorKind::RequestFailed, msg::kProbeRequest},
    {NetworkErrorKind::Unknown, msg::kProbeUnknown},
};

struct OfflineRow {
    std::string_view reason;
    std::string_view message;
};
constexpr OfflineRow kOfflineRows[] = {
    {"network_timeout", msg::kOfflineTimeout},
    {"dns_failure", msg::kOfflineDns},
    {"connection_failed", msg::kOfflineConnect},
};

}  // namespace

// A kind without a row gets the same text as Unknown.
std::string_view probe_message(NetworkErrorKind kind) {
    auto row = std::ranges::find(kProbeRows, kind, &ProbeRow::kind);
    return row != std::end(kProbeRows) ? row->message : msg::kProbeUnknown;
}

// The match is exact, case included: "dns_failure" finds its row, while "DNS_failure" or an empty
// reason gets kOfflineOther.
std::string_view offline_message(const std::string& reason) {
    auto row = std::ranges::find(kOfflineRows, reason, &OfflineRow::reason);
    return row != std::end(kOfflineRows) ? row->message : msg::kOfflineOther;
}

}  // namespace tarnwick::features::connectivity
