#include "features/category/records.hpp"

namespace tarnwick::features::category {

CreateBody body_of(const CreateArgs& a) { return {a.name, a.category_type, a.color, a.sort_order, a.unit}; }

UpdateBody body_of(const UpdateArgs& a) { return {a.name, a.color, a.sort_order, a.unit}; }

CategoryResponse failure(std::string error) {
    CategoryResponse r;
    r.error = std::move(error);
    return r;
}

CategoryResponse failed_request(const api::Failure& f) { return failure(f.text); }

}  // namespace tarnwick::features::category
