#pragma once
// Categories: list, create, update and delete the user's categories.
#include "bridge/registry.hpp"

namespace tarnwick::features::category {

// The feature's commands: get_categories, create_category, update_category, delete_category.
bridge::CommandList commands();

}  // namespace tarnwick::features::category
