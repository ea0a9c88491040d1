/*
 * Answers the four connectivity commands from network probes, the backend client and secure
 * storage. No state is held in memory between calls: what outlasts a call is the record under
 * keys::kOfflineModeInfo, which going offline writes and going online removes. The plain network
 * check and the return online share check(), so both judge the network by the same probes.
 */
#include "features/connectivity/commands.hpp"

#include "features/connectivity/messages.hpp"
#include "features/connectivity/probe.hpp"
#include "features/connectivity/records.hpp"
#include "services/account/requests.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::connectivity {
namespace {

namespace msg = messages;
namespace keys = secure_storage::keys;
using bridge::Answer;
using namespace std::chrono_literals;

// A network that is down is still a successful answer, with Offline in it; the error is kept for a
// probe client that could not be created.
Answer<NetworkStatus> check_network_connectivity(const bridge::NoArgs&, platform::Context& ctx) { return check(ctx); }

// The backend's health and whether it accepts the stored Google access token; no time is measured.
Answer<ApiServerStatus> check_api_server_connectivity(const bridge::NoArgs&, platform::Context& ctx) {
    auto base_url = TRY(services::account::configured_base_url(ctx));
    auto client = api::ApiClient::create(base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);

    auto health = client->health_check();
    // Both checks run whatever the first found.
    bool auth_valid = false;
    // No stored token set, or one that cannot be loaded, leaves auth_valid false without asking
    // the backend.
    auto tokens = secure_storage::Store::open(ctx.env).load_token_set(keys::kGoogleTokenSet);
    if (tokens && *tokens) auth_valid = client->verify_token((*tokens)->access_token);
    // is_reachable needs a health call that succeeded and also answered true.
    return ApiServerStatus{health && *health, auth_valid, client->base_url(), rfc3339::format_utc_z(ctx.clock.now()),
                           std::nullopt};
}

Answer<OfflineModeStatus> switch_to_offline_mode(const OfflineArgs& a, platform::Context& ctx) {
    // Read once, so the stored record and the answer carry the same time.
    const auto switched_at = rfc3339::format_utc_z(ctx.clock.now());
    OfflineModeInfo info{true, a.reason, switched_at, std::nullopt};
    // Saved before anything is answered: if the write fails, the command fails and no offline
    // status goes out.
    TRY(secure_storage::Store::open(ctx.env).set_json(keys::kOfflineModeInfo, json::write(info)));

    // Whether a cached profile could be read: absent, unreadable and malformed all count as none.
    auto store = secure_storage::Store::open(ctx.env);
    auto cached = services::profile::load_cached(store);
    const bool cached_data_available = cached && *cached;
    // Advice for the caller; nothing here schedules the retry.
    auto next_retry_at = rfc3339::format_utc_z(ctx.clock.now() + 5min);
    return OfflineModeStatus{true, a.reason, std::string(offline_message(a.reason)), switched_at, cached_data_available,
                             true, std::move(next_retry_at)};
}

Answer<OnlineModeStatus> switch_to_online_mode(const bridge::NoArgs&, platform::Context& ctx) {
    // The offline record goes first, whatever the check finds.
    (void)secure_storage::Store::open(ctx.env).remove(keys::kOfflineModeInfo);
    auto status = TRY(check(ctx));
    // One successful origin is enough: 1 of 3 counts as back online.
    if (status.successful_connections == 0) return fail(msg::kStillOffline);
    return OnlineModeStatus{true, rfc3339::format_utc_z(ctx.clock.now()), std::string(msg::kBackOnline), true, {}};
}

}  // namespace

// The handlers have internal linkage, so this list is the way to reach them; a new handler needs
// its line here.
bridge::CommandList commands() {
    return {
        bridge::command("check_network_connectivity", check_network_connectivity),
        bridge::command("check_api_server_connectivity", check_api_server_connectivity),
        bridge::command("switch_to_offline_mode", switch_to_offline_mode),
        bridge::command("switch_to_online_mode", switch_to_online_mode),
    };
}

}  // namespace tarnwick::features::connectivity
