#pragma once
// Categories as the record API answers them, read strictly and handed to the UI with every member.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

#include "shared/json/strict_json.hpp"

namespace tarnwick::features::category {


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

struct CategoryResponse {
    bool success = false;
    std::optional<Category> category;
    std::optional<std::vector<Category>> categories;
    std::optional<std::string> message;
    std::optional<std::string> error;
};

CategoryResponse read_category_response(json_read::ObjectReader& r);

// Every member present, absent ones as null; members in declaration order.
Json to_json(const Category& c);
Json to_json(const CategoryResponse& r);

}  // namespace tarnwick::features::category
