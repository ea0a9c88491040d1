#include "features/category/commands.hpp"

#include "shared/json/write.hpp"

#include <fmt/format.h>

#include "features/category/messages.hpp"
#include "features/category/records.hpp"
#include "features/record/messages.hpp"
#include "features/record/record_api.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::category {
namespace {

using json_write::or_null;

namespace msg = messages;
namespace shared_msg = record::messages;
constexpr std::string_view T = "quorvel_lib::features::category::commands";

std::string shown(const std::optional<std::string>& v) {
    return v ? fmt::format("Some({})", Json(*v).dump()) : std::string("None");
}

// A refused or failed request as the UI expects it: success false, the text under "error".
Json failure(std::string error) {
    CategoryResponse r;
    r.error = std::move(error);
    return to_json(r);
}

}  // namespace

bool is_category_type(std::string_view type) { return type == "one_shot" || type == "duration"; }

bridge::Result get_categories(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kListStart);
    auto conn = record_api::connect(ctx, {.log_target = T, .log_base_url = false, .require_token = true});
    if (!conn) return std::unexpected(conn.error());
    constexpr std::string_view path = "/desktop/categories";
    log::info(T, shared_msg::kCallStart, "GET", path);
    auto answer = conn->client.get(path, conn->token);
    if (!answer) {
        log::error(T, msg::kListFailed, answer.error());
        return failure(answer.error());
    }
    log::info(T, msg::kListSucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "CategoryResponse", read_category_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

bridge::Result create_category(const bridge::Args& args, platform::Context& ctx) {
    const auto& name = args.str("name");
    const auto& type = args.str("categoryType");
    const auto& color = args.str("color");
    const auto sort_order = args.i32("sortOrder");
    const auto unit = args.opt_str("unit");
    log::info(T, msg::kCreateStart, name, type, color, sort_order, shown(unit));
    if (!is_category_type(type)) {
        log::warn(T, msg::kInvalidCategoryTypeLog, type);
        return failure(std::string(msg::kInvalidCategoryType));
    }
    auto conn = record_api::connect(ctx, {.log_target = T, .log_base_url = true, .require_token = false});
    if (!conn) return std::unexpected(conn.error());

    Json body = Json::object();
    body["name"] = name;
    body["category_type"] = type;
    body["color"] = color;
    body["sort_order"] = sort_order;
    body["unit"] = or_null(unit);
    log::debug(T, shared_msg::kRequestBody, body.dump());
    log::info(T, shared_msg::kCallStart, "POST", "desktop/categories");
    auto answer = conn->client.post("desktop/categories", body, conn->token);
    if (!answer) {
        log::error(T, shared_msg::kCallFailed, answer.error());
        return std::unexpected(answer.error());
    }
    log::info(T, shared_msg::kCallSucceeded, answer->status);
    log::debug(T, shared_msg::kResponseBody, answer->body.dump());
    auto parsed = record_api::read_answer(*answer, "CategoryResponse", read_category_response, true, T);
    if (!parsed) return std::unexpected(parsed.error());
    Json result = to_json(*parsed);
    log::info(T, msg::kCreateSucceeded, result.dump());
    return result;
}

bridge::Result update_category(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    const auto& name = args.str("name");
    const auto& color = args.str("color");
    const auto sort_order = args.i32("sortOrder");
    const auto unit = args.opt_str("unit");
    log::info(T, msg::kUpdateStart, id, name, color, sort_order, shown(unit));
    auto conn = record_api::connect(ctx, {.log_target = T});
    if (!conn) return std::unexpected(conn.error());

    // The type is fixed at creation and never sent again.
    Json body = Json::object();
    body["name"] = name;
    body["color"] = color;
    body["sort_order"] = sort_order;
    body["unit"] = or_null(unit);
    const auto path = fmt::format("desktop/categories/{}", id);
    log::info(T, shared_msg::kCallStart, "PUT", path);
    auto answer = conn->client.put(path, body, conn->token);
    if (!answer) {
        log::error(T, msg::kUpdateFailed, answer.error());
        return failure(answer.error());
    }
    log::info(T, msg::kUpdateSucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "CategoryResponse", read_category_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

bridge::Result delete_category(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    log::info(T, msg::kDeleteStart, id);
    auto conn = record_api::connect(ctx, {.log_target = T});
    if (!conn) return std::unexpected(conn.error());
    const auto path = fmt::format("desktop/categories/{}", id);
    log::info(T, shared_msg::kCallStart, "DELETE", path);
    auto answer = conn->client.del(path, conn->token);
    if (!answer) {
        log::error(T, msg::kDeleteFailed, answer.error());
        return failure(answer.error());
    }
    log::info(T, msg::kDeleteSucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "CategoryResponse", read_category_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

}  // namespace tarnwick::features::category
