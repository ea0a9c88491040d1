#include "features/account/records.hpp"

#include "features/account/messages.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::account {
namespace {

namespace msg = messages;

std::optional<std::string> text_member(const Json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool true_member(const Json& body, const char* name) {
    if (!body.is_object()) return false;
    auto it = body.find(name);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

// A count the answer gives as a non-negative integer (its low 32 bits); anything else is 0.
std::uint32_t count_member(const Json& body, const char* name) {
    if (!body.is_object()) return 0;
    auto it = body.find(name);
    if (it == body.end() || !it->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xFFFFFFFFu);
}

}  // namespace

std::expected<services::profile::UserProfile, std::string> read_user_record(const Json& body) {
    services::profile::UserProfile user;
    auto id = text_member(body, "id");
    if (!id) return fail(msg::kNoUserId);
    auto email = text_member(body, "email");
    if (!email) return fail(msg::kNoEmail);
    auto name = text_member(body, "name");
    if (!name) return fail(msg::kNoName);
    user.id = std::move(*id);
    user.email = std::move(*email);
    user.name = std::move(*name);
    user.picture = text_member(body, "picture");
    user.verified_email = true_member(body, "verified_email");
    user.locale = text_member(body, "locale");
    return user;
}

SyncResult read_sync_result(const Json& body) {
    return {true_member(body, "success"), count_member(body, "synced_records"), count_member(body, "failed_records"),
            text_member(body, "message").value_or(std::string(msg::kSyncDone))};
}

}  // namespace tarnwick::features::account
