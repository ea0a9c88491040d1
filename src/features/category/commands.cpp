#include "features/category/commands.hpp"

#include <fmt/format.h>

#include "features/category/messages.hpp"
#include "features/category/records.hpp"
#include "features/offline/sending.hpp"
#include "platform/log.hpp"
#include "services/backend/call.hpp"
#include "services/log/shown.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::category {
namespace {

namespace msg = messages;
namespace backend = services::backend;
using backend::Line;
using bridge::Answer;
using services::shown;
constexpr std::string_view T = "quorvel_lib::features::category::commands";

// The match is exact: duration passes, Duration and an empty string do not. A new type has to be
// added here, or create_category refuses it.
bool is_category_type(std::string_view type) { return type == "one_shot" || type == "duration"; }

Answer<CategoryResponse> get_categories(const bridge::NoArgs&, platform::Context& ctx) {
    log::info(T, "{}", msg::kListStart);
    // The path keeps the leading "/" it has always been given: the call-start line shows it, and people search
    // the logs for "GET //desktop/categories" (the request is the same either way).
    auto list = backend::call<CategoryResponse>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::get("/desktop/categories"), .refuse_empty_token = true},
              .texts = {.failed = msg::kListFailed, .succeeded = msg::kListSucceeded},
              .on_failure = failed_request});
    // Kept for the time clock offline; the answer goes on as it is.
    if (list && list->success) features::offline::categories_read(ctx, *list);
    return list;
}

Answer<CategoryResponse> create_category(const CreateArgs& a, platform::Context& ctx) {
    log::info(T, msg::kCreateStart, a.name, a.category_type, a.color, a.sort_order, shown(a.unit));
    if (!is_category_type(a.category_type)) {
        log::warn(T, msg::kInvalidCategoryTypeLog, a.category_type);
        return failure(std::string(msg::kInvalidCategoryType));
    }
    return backend::call<CategoryResponse>(
        ctx, {.log = {T, {Line::base_url, Line::request_body, Line::response_body}},
              .request = {.operation = api::Operation::post("desktop/categories", json::write(body_of(a)))},
              .texts = {.result = {{log::Level::info, msg::kCreateSucceeded}}, .parse_failure_shows_body = true}});
}

Answer<CategoryResponse> update_category(const UpdateArgs& a, platform::Context& ctx) {
    log::info(T, msg::kUpdateStart, a.id, a.name, a.color, a.sort_order, shown(a.unit));
    auto path = fmt::format("desktop/categories/{}", a.id);
    return backend::call<CategoryResponse>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::put(std::move(path), json::write(body_of(a)))},
              .texts = {.failed = msg::kUpdateFailed, .succeeded = msg::kUpdateSucceeded},
              .on_failure = failed_request});
}

Answer<CategoryResponse> delete_category(const DeleteArgs& a, platform::Context& ctx) {
    log::info(T, msg::kDeleteStart, a.id);
    return backend::call<CategoryResponse>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::del(fmt::format("desktop/categories/{}", a.id))},
              .texts = {.failed = msg::kDeleteFailed, .succeeded = msg::kDeleteSucceeded},
              .on_failure = failed_request});
}

}  // namespace

bridge::CommandList commands() {
    return {
        bridge::command("get_categories", get_categories),
        bridge::command("create_category", create_category),
        bridge::command("update_category", update_category),
        bridge::command("delete_category", delete_category),
    };
}

}  // namespace tarnwick::features::category
