#pragma once
// The records of categories: the commands' arguments, what is sent to the record API and what it answers,
// read strictly and handed to the UI with every member (absent ones as null).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/api_client/api_client.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::category {

// --- arguments -----------------------------------------------------------------------------------------------

struct CreateArgs {
    std::string name;
    std::string category_type;
    std::string color;
    std::int32_t sort_order = 0;
    std::optional<std::string> unit;
};
constexpr auto describe(json::Of<CreateArgs>) {
    using R = CreateArgs;
    return json::record<R>("CreateArgs", json::Absent::left_out,
                           json::field("name", &R::name),
                           json::field("categoryType", &R::category_type),
                           json::field("color", &R::color),
                           json::field("sortOrder", &R::sort_order),
                           json::field("unit", &R::unit));
}

struct UpdateArgs {
    std::int64_t id = 0;
    std::string name;
    std::string color;
    std::int32_t sort_order = 0;
    std::optional<std::string> unit;
};
constexpr auto describe(json::Of<UpdateArgs>) {
    using R = UpdateArgs;
    return json::record<R>("UpdateArgs", json::Absent::left_out,
                           json::field("id", &R::id),
                           json::field("name", &R::name),
                           json::field("color", &R::color),
                           json::field("sortOrder", &R::sort_order),
                           json::field("unit", &R::unit));
}

struct DeleteArgs {
    std::int64_t id = 0;
};
constexpr auto describe(json::Of<DeleteArgs>) {
    using R = DeleteArgs;
    return json::record<R>("DeleteArgs", json::Absent::left_out,
                           json::field("id", &R::id));
}

// --- request bodies ------------------------------------------------------------------------------------------

// POST desktop/categories.
struct CreateBody {
    std::string name;
    std::string category_type;
    std::string color;
    std::int32_t sort_order = 0;
    std::optional<std::string> unit;
};
constexpr auto describe(json::Of<CreateBody>) {
    using R = CreateBody;
    return json::record<R>("CreateBody", json::Absent::null,
                           json::field("name", &R::name),
                           json::field("category_type", &R::category_type),
                           json::field("color", &R::color),
                           json::field("sort_order", &R::sort_order),
                           json::field("unit", &R::unit));
}

// PUT desktop/categories/{id}: the type is fixed at creation and never sent again.
struct UpdateBody {
    std::string name;
    std::string color;
    std::int32_t sort_order = 0;
    std::optional<std::string> unit;
};
constexpr auto describe(json::Of<UpdateBody>) {
    using R = UpdateBody;
    return json::record<R>("UpdateBody", json::Absent::null,
                           json::field("name", &R::name),
                           json::field("color", &R::color),
                           json::field("sort_order", &R::sort_order),
                           json::field("unit", &R::unit));
}

// --- answers -------------------------------------------------------------------------------------------------

struct Category {
    std::int64_t id = 0;
    std::string user_id;
    std::string name;
    std::optional<std::string> color;
    std::int64_t sort_order = 0;
    std::string category_type;
    std::optional<std::string> unit;
    std::string created_at;
    std::string updated_at;
};
constexpr auto describe(json::Of<Category>) {
    using R = Category;
    return json::record<R>("Category", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("user_id", &R::user_id),
                           json::field("name", &R::name),
                           json::field("color", &R::color),
                           json::field("sort_order", &R::sort_order),
                           json::field("category_type", &R::category_type),
                           json::field("unit", &R::unit),
                           json::field("created_at", &R::created_at),
                           json::field("updated_at", &R::updated_at));
}

struct CategoryResponse {
    bool success = false;
    std::optional<Category> category;
    std::optional<std::vector<Category>> categories;
    std::optional<std::string> message;
    std::optional<std::string> error;
};
constexpr auto describe(json::Of<CategoryResponse>) {
    using R = CategoryResponse;
    return json::record<R>("CategoryResponse", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("category", &R::category),
                           json::field("categories", &R::categories),
                           json::field("message", &R::message),
                           json::field("error", &R::error));
}

// --- records made from others ---------------------------------------------------------------------------------

CreateBody body_of(const CreateArgs& args);
UpdateBody body_of(const UpdateArgs& args);

// A refused or failed request as the UI expects it: success false, the text under "error".
CategoryResponse failure(std::string error);
CategoryResponse failed_request(const api::Failure& failure);

}  // namespace tarnwick::features::category
