/*
 * Turns a request path into an entry of the asset table, unpacks that entry's bytes and picks a
 * content type by extension. The steps share no state: resolve_asset hands back a pointer into the
 * caller's table, and asset_bytes inflates afresh on each call, so a caller that needs the bytes
 * twice has to keep them.
 */
#include "platform/assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tarnwick::platform {
namespace {

const Asset* find(std::span<const Asset> table, std::string_view path) {
    auto it = std::ranges::find(table, path, &Asset::path);
    return it == table.end() ? nullptr : &*it;
}

std::string join(std::string_view a, std::string_view b) {
    std::string s(a);
    s.append(b);
    return s;
}

}  // namespace

std::optional<ResolvedAsset> resolve_asset(std::span<const Asset> table, std::string_view request_path) {
    std::string path(request_path);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    // A view into path, so path must not change from here on. "settings/" becomes "/settings",
    // tried as "/settings", "/settings.html" and "/settings/index.html"; "/" keeps its one slash
    // and reaches "/index.html" as its third candidate, which does not count as a fallback.
    std::string_view base = path;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    for (const auto& candidate : {std::string(base), join(base, ".html"), join(base == "/" ? "" : base, "/index.html")}) {
        if (const Asset* a = find(table, candidate)) return ResolvedAsset{a, false};
    }
    if (const Asset* index = find(table, "/index.html")) return ResolvedAsset{index, true};
    return std::nullopt;
}

std::optional<std::string> asset_bytes(const Asset& asset) {
    std::string out(asset.raw_size, '\0');
    uLongf out_len = static_cast<uLongf>(out.size());
    // zlib fails when the output would outgrow raw_size; the length check catches data that ends
    // short of it.
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len, asset.data, static_cast<uLong>(asset.size)) != Z_OK ||
        out_len != asset.raw_size)
        return std::nullopt;
    return out;
}

std::string_view mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension. The match
    // is case-sensitive, so ".PNG" gets the general type below.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        auto ext = path.substr(dot);
        for (const auto& [e, type] : types)
            if (e == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace tarnwick::platform
