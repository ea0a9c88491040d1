#pragma once
// Where a sign-in may send the browser back to: only a loopback HTTP address with an explicit port, as a
// desktop app's local callback server uses. Anything else is refused, so the sign-in page can never be
// turned into an open redirect.
#include <string>
#include <string_view>

namespace refbackend {

bool is_loopback_redirect_uri(std::string_view uri);

// uri with the query parameters appended (values percent-encoded).
std::string with_query(std::string uri, std::initializer_list<std::pair<std::string_view, std::string_view>> params);

std::string percent_encode(std::string_view text);

}  // namespace refbackend
