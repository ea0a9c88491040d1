#pragma once
// The program's own URL scheme: the UI's files, served from the table compiled into the program, never from
// disk, each with the content policy (platform/page_policy.hpp) from its first byte.
#include <span>
#include <string_view>

#include "platform/assets.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tarnwick::hosts::window {

inline constexpr std::string_view kScheme = "tarnwick";
inline constexpr std::string_view kOrigin = "tarnwick://localhost";

// Serves `assets` under kScheme in `context`, a secure and CORS-enabled scheme. A path resolves as
// platform::resolve_asset says. The table must outlive the context.
void register_asset_scheme(WebKitWebContext* context, std::span<const platform::Asset> assets);

}  // namespace tarnwick::hosts::window
