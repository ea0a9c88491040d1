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
namespace backend = services::backend;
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

backend::Reader<Json> category_response() { return backend::reads("CategoryResponse", read_category_response); }

bridge::Result get_categories(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kListStart);
    // The path keeps the leading "/" it has always been given: the call-start line shows it, and people search
    // the logs for "GET //desktop/categories" (the request is the same either way).
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::get("/desktop/categories"), .refuse_empty_token = true},
                                     .reader = category_response(),
                                     .texts = {.failed = msg::kListFailed, .succeeded = msg::kListSucceeded},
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
    using backend::Line;
    return backend::call<Json>(ctx, {.log = {T, {Line::base_url, Line::request_body, Line::response_body}},
                                     .request = {.operation = api::Operation::post("desktop/categories", std::move(body))},
                                     .reader = category_response(),
                                     .texts = {.result = {{log::Level::info, msg::kCreateSucceeded}}, .parse_failure_shows_body = true}});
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
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::put(fmt::format("desktop/categories/{}", id), std::move(body))},
                                     .reader = category_response(),
                                     .texts = {.failed = msg::kUpdateFailed, .succeeded = msg::kUpdateSucceeded},
                                     .on_failure = failed_request});
}

bridge::Result delete_category(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    log::info(T, msg::kDeleteStart, id);
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::del(fmt::format("desktop/categories/{}", id))},
                                     .reader = category_response(),
                                     .texts = {.failed = msg::kDeleteFailed, .succeeded = msg::kDeleteSucceeded},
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
