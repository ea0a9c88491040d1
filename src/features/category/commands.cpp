#include "features/category/commands.hpp"

#include <fmt/format.h>

#include "services/backend/call.hpp"
#include "features/category/messages.hpp"
#include "features/category/records.hpp"
#include "platform/log.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::category {
namespace {

using bridge::arg;
using bridge::ArgType;
using bridge::opt_arg;
using json_write::or_null;

namespace msg = messages;
constexpr std::string_view T = "quorvel_lib::features::category::commands";

std::string shown(const std::optional<std::string>& v) {
    return v ? fmt::format("Some({})", Json(*v).dump()) : std::string("None");
}

bool is_category_type(std::string_view type) { return type == "one_shot" || type == "duration"; }

// A refused or failed request as the UI expects it: success false, the text under "error".
Json failure(std::string error) {
    CategoryResponse r;
    r.error = std::move(error);
    return to_json(r);
}

bridge::Result failed_request(const api::Failure& f) { return failure(f.text); }

services::backend::Reader category_response() { return services::backend::reads("CategoryResponse", read_category_response); }

bridge::Result get_categories(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kListStart);
    return services::backend::call(ctx, {.log_target = T,
                               .path = "desktop/categories",
                               .reader = category_response(),
                               .require_token = true,
                               .leading_slash_in_path = true,
                               .failed_log = msg::kListFailed,
                               .succeeded_log = msg::kListSucceeded,
                               .on_failure = failed_request});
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
    Json body = Json::object();
    body["name"] = name;
    body["category_type"] = type;
    body["color"] = color;
    body["sort_order"] = sort_order;
    body["unit"] = or_null(unit);
    return services::backend::call(ctx, {.log_target = T,
                               .method = http::Method::post,
                               .path = "desktop/categories",
                               .body = std::move(body),
                               .reader = category_response(),
                               .log_base_url = true,
                               .log_request_body = true,
                               .log_response_body = true,
                               .body_in_parse_error = true,
                               .result_log = {{log::Level::info, msg::kCreateSucceeded}}});
}

bridge::Result update_category(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    const auto& name = args.str("name");
    const auto& color = args.str("color");
    const auto sort_order = args.i32("sortOrder");
    const auto unit = args.opt_str("unit");
    log::info(T, msg::kUpdateStart, id, name, color, sort_order, shown(unit));
    // The type is fixed at creation and never sent again.
    Json body = Json::object();
    body["name"] = name;
    body["color"] = color;
    body["sort_order"] = sort_order;
    body["unit"] = or_null(unit);
    return services::backend::call(ctx, {.log_target = T,
                               .method = http::Method::put,
                               .path = fmt::format("desktop/categories/{}", id),
                               .body = std::move(body),
                               .reader = category_response(),
                               .failed_log = msg::kUpdateFailed,
                               .succeeded_log = msg::kUpdateSucceeded,
                               .on_failure = failed_request});
}

bridge::Result delete_category(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    log::info(T, msg::kDeleteStart, id);
    return services::backend::call(ctx, {.log_target = T,
                               .method = http::Method::del,
                               .path = fmt::format("desktop/categories/{}", id),
                               .reader = category_response(),
                               .failed_log = msg::kDeleteFailed,
                               .succeeded_log = msg::kDeleteSucceeded,
                               .on_failure = failed_request});
}

}  // namespace

bridge::CommandList commands() {
    using A = ArgType;
    return {
        {"get_categories", {}, get_categories, "CategoryResponse"},
        {"create_category",
         {arg("name", A::string), arg("categoryType", A::string), arg("color", A::string), arg("sortOrder", A::i32),
          opt_arg("unit", A::string)},
         create_category,
         "CategoryResponse"},
        {"update_category",
         {arg("id", A::i64), arg("name", A::string), arg("color", A::string), arg("sortOrder", A::i32),
          opt_arg("unit", A::string)},
         update_category,
         "CategoryResponse"},
        {"delete_category", {arg("id", A::i64)}, delete_category, "CategoryResponse"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"Category", R"(interface Category {
  id: number;
  user_id: string;
  name: string;
  color: string | null;
  sort_order: number;
  category_type: string;
  unit: string | null;
  created_at: string;
  updated_at: string;
})"},
        {"CategoryResponse", R"(interface CategoryResponse {
  success: boolean;
  category: Category | null;
  categories: Category[] | null;
  message: string | null;
  error: string | null;
})"},
    };
}

}  // namespace tarnwick::features::category
