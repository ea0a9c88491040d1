#pragma once
// WebKit settings for the window's one page. A single-page app from the program's own scheme does not need
// what a default view keeps for browsing: GPU compositing (under a software GL it held more memory than
// all the rest of the window, and every frame of a long list was composited again), the back/forward page
// cache, or a memory cache sized for many pages.
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace tarnwick::hosts::window {

// Before the first view of `context` exists.
void tune_context_for_single_page(WebKitWebContext* context);

// Before the view loads its page.
void tune_settings_for_single_page(WebKitSettings* settings);

}  // namespace tarnwick::hosts::window
