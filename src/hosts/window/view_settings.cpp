#include "hosts/window/view_settings.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>

namespace tarnwick::hosts::window {

void tune_process_for_single_page() {
    struct Variable {
        const char* name;
        const char* value;
    };
    static constexpr Variable kNoGlHere[] = {
        {"GDK_GL", "disable"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        // "No render node": the page's process then picks its own display, as it does on a machine without one.
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
    };
    for (const auto& variable : kNoGlHere) setenv(variable.name, variable.value, /*overwrite=*/0);
    // No memory-pressure monitoring: the window's process read the system's memory figures a byte per system
    // call every five seconds (some 10,000 calls a minute) and the page's process parsed its whole memory map
    // every thirty, so that a browser full of pages could shed caches; the app's one page needs neither.
    setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", /*overwrite=*/0);
}

void tune_context_for_single_page(WebKitWebContext* context) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void tune_settings_for_single_page(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

}  // namespace tarnwick::hosts::window
