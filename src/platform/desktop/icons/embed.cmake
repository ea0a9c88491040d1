# Turns the tray's SVG icons into a C++ source defining, for each NAME.svg,
#   std::string_view tarnwick::platform::desktop::tray_icons::NAME
# Run at build time: cmake -DOUTPUT=<file.cpp> "-DICONS=<a.svg>|<b.svg>" -P embed.cmake
if(NOT OUTPUT OR NOT ICONS)
  message(FATAL_ERROR "embed.cmake: OUTPUT and ICONS are required")
endif()
string(REPLACE "|" ";" ICONS "${ICONS}")
set(text "// Generated from src/platform/desktop/icons at build time. Do not edit.\n")
string(APPEND text "#include \"platform/desktop/tray_icons.hpp\"\n\nnamespace tarnwick::platform::desktop::tray_icons {\n\n")
foreach(icon IN LISTS ICONS)
  get_filename_component(name "${icon}" NAME_WE)
  file(READ "${icon}" svg)
  string(FIND "${svg}" ")svg\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "embed.cmake: ${icon} contains the raw-string delimiter")
  endif()
  string(APPEND text "const std::string_view ${name} = R\"svg(${svg})svg\";\n")
endforeach()
string(APPEND text "\n}  // namespace tarnwick::platform::desktop::tray_icons\n")
# Only touch the output when an icon changed, so unchanged icons cost no rebuild.
set(tmp "${OUTPUT}.tmp")
file(WRITE "${tmp}" "${text}")
file(COPY_FILE "${tmp}" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${tmp}")
