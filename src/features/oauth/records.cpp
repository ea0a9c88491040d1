#include "features/oauth/records.hpp"

namespace tarnwick::features::oauth {
namespace {

std::optional<std::string> string_member(const Json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

StartAnswer read_start_answer(const Json& body) {
    return {string_member(body, "state").value_or(""), string_member(body, "code_verifier").value_or(""),
            string_member(body, "auth_url")};
}

}  // namespace tarnwick::features::oauth
