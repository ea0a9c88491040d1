#include "hosts/window/view_settings.hpp"

#include <webkit2/webkit2.h>

namespace tarnwick::hosts::window {

void tune_context_for_single_page(WebKitWebContext* context) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void tune_settings_for_single_page(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

}  // namespace tarnwick::hosts::window
