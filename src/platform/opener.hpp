#pragma once
// Opens a URL outside the program: the command in BROWSER when set (the usual convention, no shell
// involved), else the desktop's default handler.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.hpp"

namespace tarnwick::platform {

// Only these schemes ever leave the program.
bool is_external_scheme(std::string_view url);

// Web pages only: "http://" or "https://" (any letter case). The sign-in page is opened only when this holds,
// so that a backend cannot make the program start some other handler.
bool is_web_url(std::string_view url);

// The argument vector that opens url: BROWSER's first entry split on blanks with "%s" replaced by the URL
// (or the URL appended), else xdg-open.
std::vector<std::string> opener_command(const Env& env, std::string_view url);

std::expected<void, std::string> open_url(const Env& env, std::string_view url);

}  // namespace tarnwick::platform
