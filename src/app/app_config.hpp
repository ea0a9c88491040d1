#pragma once
// Fixed identity and window settings of the application.
#include <string_view>

namespace tarnwick::app {

inline constexpr std::string_view kProductName = "tarnwick";
inline constexpr std::string_view kVersion = "0.1.19";
inline constexpr std::string_view kIdentifier = "com.brovane.tarnwick";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "ターンウィック";
inline constexpr int kWindowWidth = 1920;
inline constexpr int kWindowHeight = 1080;
inline constexpr std::string_view kLogTarget = "quorvel_lib";

}  // namespace tarnwick::app
