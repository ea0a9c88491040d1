#include "features/account/commands.hpp"

#include <cctype>

#include <fmt/format.h>

#include "features/account/messages.hpp"
#include "features/account/records.hpp"
#include "platform/console.hpp"
#include "services/account/requests.hpp"
#include "services/backend/call.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/text/utf8.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::account {
namespace {

namespace msg = messages;
namespace backend = services::backend;
namespace requests = services::account;
using bridge::Answer;

// Only reports: nothing is printed, removed or changed. Findings in the store come first, then in the
// environment (the same names in upper case), each in the order of the settings; only texts count.
Answer<SecurityAuditResult> verify_no_database_credentials(const bridge::NoArgs&, platform::Context& ctx) {
    SecurityAuditResult audit;
    auto store = secure_storage::Store::open(ctx.env);
    for (auto key : secure_storage::keys::kDatabaseSettings) {
        auto value = store.get_string(std::string(key));
        if (value && *value) audit.violations.push_back(fmt::format(msg::kStoreFinding, key));
    }
    for (auto key : secure_storage::keys::kDatabaseSettings) {
        std::string name(key);
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (auto value = ctx.env.get(name); value && text::is_utf8(*value))
            audit.violations.push_back(fmt::format(msg::kEnvironmentFinding, name));
    }
    audit.is_compliant = audit.violations.empty();
    audit.audit_timestamp = rfc3339::format_utc_z(ctx.clock.now());
    audit.message = std::string(audit.is_compliant ? msg::kAuditPassed : msg::kAuditFailed);
    return audit;
}

Answer<std::nullptr_t> save_user_to_database(const SaveUserArgs& a, platform::Context& ctx) {
    TRY(requests::save_user(ctx, a.user));
    return nullptr;
}

Answer<services::profile::UserProfile> get_user_from_database(const UserIdArgs& a, platform::Context& ctx) {
    // An empty id would leave "api/v1/users/" and so name the collection instead of one user.
    if (a.user_id.empty()) return fail(msg::kNoUserIdGiven);
    auto prepared = TRY(requests::prepare(ctx));
    auto answer = TRY(backend::call<Json>(ctx, {.log = {requests::kLogTarget},
                                                .request = {.operation = api::Operation::get(requests::user_path(a.user_id)),
                                                            .base_url = prepared.base_url,
                                                            .credential = backend::Credential::given,
                                                            .bearer_token = prepared.access_token},
                                                .reader = backend::as_is(false)}));
    // Read after the call, not as its answer: a record that lacks a member fails with the member's own text.
    return read_user_record(answer);
}

Answer<std::nullptr_t> log_login_event(const LoginEventArgs& a, platform::Context& ctx) {
    TRY(requests::log_event(ctx, a.user_id, a.event_type));
    return nullptr;
}

// A failed synchronisation is an answer, not an error: the client goes on with what it has.
Answer<SyncResult> sync_with_api_server(const bridge::NoArgs&, platform::Context& ctx) {
    auto prepared = TRY(requests::prepare(ctx));
    auto read = [](const Json& body) -> Answer<SyncResult> {
        auto result = read_sync_result(body);
        console::print(msg::kSyncedPrint, result.message);
        return result;
    };
    return backend::call<SyncResult>(
        ctx, {.log = {requests::kLogTarget},
              .request = {.operation = api::Operation::post("api/v1/sync", Json::object()),
                          .base_url = prepared.base_url,
                          .credential = backend::Credential::given,
                          .bearer_token = prepared.access_token},
              .reader = {read, false},
              .on_failure = [](const api::Failure& f) -> Answer<SyncResult> {
                  console::eprint(msg::kSyncFailedPrint, f.text);
                  return SyncResult{false, 0, 0, fmt::format(msg::kSyncFailed, f.text)};
              }});
}

}  // namespace

bridge::CommandList commands() {
    return {
        bridge::command("save_user_to_database", save_user_to_database),
        bridge::command("get_user_from_database", get_user_from_database),
        bridge::command("log_login_event", log_login_event),
        bridge::command("sync_with_api_server", sync_with_api_server),
        bridge::command("verify_no_database_credentials", verify_no_database_credentials),
    };
}

}  // namespace tarnwick::features::account
