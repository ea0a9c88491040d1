/*
 * Sorts a navigation into stay, open outside or refuse by comparing its URL with the program's
 * origin.
 */
#include "platform/page_policy.hpp"

#include "platform/opener.hpp"

namespace tarnwick::platform {

bool is_app_page(std::string_view url, std::string_view app_origin) {
    // The size test comes first so that indexing one past the origin stays in bounds.
    return url.size() > app_origin.size() && url.starts_with(app_origin) && url[app_origin.size()] == '/';
}

Navigation decide_navigation(std::string_view url, std::string_view app_origin, bool new_window, bool user_initiated) {
    if (!new_window && is_app_page(url, app_origin)) return Navigation::stay;
    if (user_initiated && is_external_scheme(url)) return Navigation::open_outside;
    return Navigation::refuse;
}

}  // namespace tarnwick::platform
