/*
 * Converts category records from JSON to structs and back: the reader takes a backend reply apart,
 * and the to_json overloads write the same members for the UI. read_category serves both the
 * single category and the list elements, so both accept the same shape. A new member has to be
 * added to the struct, the reader and the writer together.
 */
#include "features/category/records.hpp"

#include "shared/json/write.hpp"

namespace tarnwick::features::category {
namespace {

using json_write::or_null;

Category read_category(json_read::ObjectReader& r) {
    Category c;
    c.id = r.required<std::int64_t>("id");
    c.user_id = r.required<std::string>("user_id");
    c.name = r.required<std::string>("name");
    // Only color and unit may be absent in a category; a record lacking one of the other members
    // is not accepted.
    c.color = r.optional<std::string>("color");
    c.sort_order = r.required<std::int64_t>("sort_order");
    c.category_type = r.required<std::string>("category_type");
    c.unit = r.optional<std::string>("unit");
    c.created_at = r.required<std::string>("created_at");
    c.updated_at = r.required<std::string>("updated_at");
    return c;
}

}  // namespace

CategoryResponse read_category_response(json_read::ObjectReader& r) {
    CategoryResponse out;
    out.success = r.required<bool>("success");
    out.category = r.optional_object("category", read_category);
    out.categories = r.optional_list("categories", read_category);
    out.message = r.optional<std::string>("message");
    out.error = r.optional<std::string>("error");
    return out;
}

Json to_json(const Category& c) {
    Json j = Json::object();
    j["id"] = c.id;
    j["user_id"] = c.user_id;
    j["name"] = c.name;
    j["color"] = or_null(c.color);
    j["sort_order"] = c.sort_order;
    j["category_type"] = c.category_type;
    j["unit"] = or_null(c.unit);
    j["created_at"] = c.created_at;
    j["updated_at"] = c.updated_at;
    return j;
}

Json to_json(const CategoryResponse& r) {
    Json j = Json::object();
    j["success"] = r.success;
    j["category"] = r.category ? to_json(*r.category) : Json(nullptr);
    // Keeps two cases apart: no list in the reply becomes null, while a list without entries
    // becomes [].
    if (r.categories) {
        Json list = Json::array();
        for (const auto& c : *r.categories) list.push_back(to_json(c));
        j["categories"] = std::move(list);
    } else {
        j["categories"] = nullptr;
    }
    j["message"] = or_null(r.message);
    j["error"] = or_null(r.error);
    return j;
}

}  // namespace tarnwick::features::category
