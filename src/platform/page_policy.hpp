#pragma once
// What the window lets its page do: which pages it shows, where a navigation goes, and the content policy
// the embedded UI is served with. Pure decisions; the window host applies them.
#include <string_view>

namespace tarnwick::platform {

// Scripts and styles only from the program's own files (no inline script, no eval, no style attributes in
// markup), nothing framed, no plug-ins, no form posts and no <base>. Pictures may also come from the web and
// data: URLs (the profile picture is one or the other). The UI sets per-element colours and sizes through
// the style object, which the policy leaves alone.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: https:; font-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-src 'none'; frame-ancestors 'none'; "
    "object-src 'none'";

// A page of the program's own: origin followed by "/" (so "tarnwick://localhost.evil/" or
// "tarnwick://localhost@evil/" is not one).
bool is_app_page(std::string_view url, std::string_view app_origin);

enum class Navigation {
    stay,          // load it in the window
    open_outside,  // hand it to the browser, the window stays where it is
    refuse,        // drop it
};

// A navigation of the window's page: the program's own pages load in place (never in a new window); a web,
// mail or phone link the user followed opens outside; anything else, or anything the page starts by itself,
// is dropped.
Navigation decide_navigation(std::string_view url, std::string_view app_origin, bool new_window, bool user_initiated);

}  // namespace tarnwick::platform
