#pragma once
// The UI's files, compiled into the program (each stored zlib-compressed) and looked up by request path.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::platform {

struct Asset {
    std::string_view path;  // "/index.html", "/assets/index-3f2a.js"
    const unsigned char* data;
    std::size_t size;      // compressed
    std::size_t raw_size;  // after decompression
};

struct ResolvedAsset {
    const Asset* asset;
    bool fallback;  // the entry document served for a path that names no file (client-side routes)
};

// Looks the request path up as: the path; path + ".html"; path + "/index.html"; else "/index.html".
// Nothing outside the table is ever reached. Empty only when the table has no entry document.
std::optional<ResolvedAsset> resolve_asset(std::span<const Asset> table, std::string_view request_path);

// The file's bytes, or nothing when the stored data is damaged.
std::optional<std::string> asset_bytes(const Asset& asset);

// MIME type by file extension, with "; charset=utf-8" for text types.
std::string_view mime_type(std::string_view path);

// The UI of this build (generated from the UI's build output).
std::span<const Asset> ui_assets();

}  // namespace tarnwick::platform
