#pragma once
// The user's categories on the record API: list, create, change (name, colour, order, unit), delete.
#include "bridge/registry.hpp"

namespace tarnwick::features::category {

bridge::Result get_categories(const bridge::Args& args, platform::Context& ctx);
bridge::Result create_category(const bridge::Args& args, platform::Context& ctx);
bridge::Result update_category(const bridge::Args& args, platform::Context& ctx);
bridge::Result delete_category(const bridge::Args& args, platform::Context& ctx);

// "one_shot" or "duration" (exact, case-sensitive).
bool is_category_type(std::string_view type);

}  // namespace tarnwick::features::category
