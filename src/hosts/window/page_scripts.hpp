#pragma once
// The scripts the window adds to its page: the page's side of events (window.__TARNWICK__), defined before
// any page script runs, and each plug-in's own; and the script that hands the page an event.
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tarnwick::hosts::window {

// A shell plug-in: a name and the script it adds to every page, registered in order.
struct Plugin {
    std::string name;
    std::string page_script;
};

// Plug-ins of the window, in registration order.
std::vector<Plugin> standard_plugins();

// Defines window.__TARNWICK__ (emit, listen) and freezes it.
std::string_view events_script();

// Calls the page's listeners of `event` with the payload; does nothing on a page without __TARNWICK__.
std::string event_script(std::string_view event, const Json& payload);

// Adds events_script() and then each plug-in's script, at document start of the top frame.
void add_page_scripts(WebKitUserContentManager* content, const std::vector<Plugin>& plugins);

}  // namespace tarnwick::hosts::window
