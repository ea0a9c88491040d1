#pragma once
// The window's fixed settings. Name, version and identifier come from the CMake project
// (generated/product.hpp).
#include <string_view>

namespace tarnwick::app {

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "ターンウィック";
inline constexpr int kWindowWidth = 1920;
inline constexpr int kWindowHeight = 1080;
inline constexpr std::string_view kLogTarget = "quorvel_lib";

}  // namespace tarnwick::app
