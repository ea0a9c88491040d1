#pragma once
// The records of the account commands: their arguments, the two answers read leniently from the backend, and
// the credential audit's report.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::account {

// --- arguments -----------------------------------------------------------------------------------------------

struct SaveUserArgs {
    services::profile::UserProfile user;
};
constexpr auto describe(json::Of<SaveUserArgs>) {
    using R = SaveUserArgs;
    return json::record<R>("SaveUserArgs", json::Absent::left_out,
                           json::field("user", &R::user));
}

struct UserIdArgs {
    std::string user_id;
};
constexpr auto describe(json::Of<UserIdArgs>) {
    using R = UserIdArgs;
    return json::record<R>("UserIdArgs", json::Absent::left_out,
                           json::field("userId", &R::user_id));
}

struct LoginEventArgs {
    std::string user_id;
    std::string event_type;
};
constexpr auto describe(json::Of<LoginEventArgs>) {
    using R = LoginEventArgs;
    return json::record<R>("LoginEventArgs", json::Absent::left_out,
                           json::field("userId", &R::user_id),
                           json::field("eventType", &R::event_type));
}

// --- answers -------------------------------------------------------------------------------------------------

struct SyncResult {
    bool success = false;
    std::uint32_t synced_records = 0;
    std::uint32_t failed_records = 0;
    std::string message;
};
constexpr auto describe(json::Of<SyncResult>) {
    using R = SyncResult;
    return json::record<R>("SyncResult", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("synced_records", &R::synced_records),
                           json::field("failed_records", &R::failed_records),
                           json::field("message", &R::message));
}

struct SecurityAuditResult {
    bool is_compliant = true;
    std::vector<std::string> violations;
    std::string audit_timestamp;
    std::string message;
};
constexpr auto describe(json::Of<SecurityAuditResult>) {
    using R = SecurityAuditResult;
    return json::record<R>("SecurityAuditResult", json::Absent::null,
                           json::field("is_compliant", &R::is_compliant),
                           json::field("violations", &R::violations),
                           json::field("audit_timestamp", &R::audit_timestamp),
                           json::field("message", &R::message));
}

// The user record at the top level of a backend answer, read leniently: id, email and name must be texts
// (each missing one fails with its own text); picture, locale and verified_email of another type count as
// absent (verified_email false).
std::expected<services::profile::UserProfile, std::string> read_user_record(const Json& body);

// A synchronisation's answer, read leniently: success true only as the boolean true, the counts as
// non-negative integers (their low 32 bits, else 0), the message as a text (else messages::kSyncDone).
SyncResult read_sync_result(const Json& body);

}  // namespace tarnwick::features::account
