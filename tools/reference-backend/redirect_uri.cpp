/*
 * Decides whether a redirect address points at a loopback listener, and builds the query that is
 * appended to such an address.
 */
#include "redirect_uri.hpp"

#include <charconv>

namespace refbackend {

bool is_loopback_redirect_uri(std::string_view uri) {
    constexpr std::string_view scheme = "http://";
    if (!uri.starts_with(scheme) || uri.size() > 2048) return false;
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    for (char c : uri)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '#' || c == '\\') return false;
    auto rest = uri.substr(scheme.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;  // a path is required
    auto authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos) return false;
    // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:8080"
    // gives "[::1]" and "8080".
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    auto host = authority.substr(0, colon);
    auto port_text = authority.substr(colon + 1);
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return false;
    int port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || port < 1 || port > 65535) return false;
    // Refuses leading zeros such as "08080". The range check above ensures the text is not empty.
    return port_text[0] != '0';
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Other characters are encoded byte by byte: a space (0x20) becomes "%20", and "%" itself
        // becomes "%25".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', digits[c >> 4], digits[c & 15]};
        }
    }
    return out;
}

std::string with_query(std::string uri, std::initializer_list<std::pair<std::string_view, std::string_view>> params) {
    // An address that already has a query is extended with "&".
    char sep = uri.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [k, v] : params) {
        uri += sep;
        uri += percent_encode(k);
        uri += '=';
        uri += percent_encode(v);
        sep = '&';
    }
    return uri;
}

}  // namespace refbackend
