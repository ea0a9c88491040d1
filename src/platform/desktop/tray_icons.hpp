#pragma once
// The tray's three icons, drawn for it (src/platform/desktop/icons/*.svg) and compiled into the program, so
// the icons always match the program whatever is installed. The tray writes them where its host reads them.
#include <string_view>

namespace tarnwick::platform::desktop::tray_icons {

extern const std::string_view idle;     // nothing running: a grey clock
extern const std::string_view working;  // a session running: green, a play sign
extern const std::string_view on_break; // on a break: amber, a pause sign

}  // namespace tarnwick::platform::desktop::tray_icons
