#pragma once
// WebKit settings for the window's one page. A single-page app from the program's own scheme does not need
// what a default view keeps for browsing: GPU compositing (under a software GL it held more memory than
// all the rest of the window, and every frame of a long list was composited again), the back/forward page
// cache, or a memory cache sized for many pages.
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace tarnwick::hosts::window {

// Before GTK and WebKit start, while this is the process's only thread: the view never composites with the
// GPU, yet GTK (probing GLX visuals) and WebKit (looking for a GPU buffer path and a render node for the
// page's process) each open a GL display in this process. Under Mesa that loads its rasteriser and LLVM:
// some 20 MiB and tens of milliseconds of start-up for nothing. Nor does the page need WebKit's watch on
// memory pressure, which polls all the time, idle or not. Values the user has set are kept.
void tune_process_for_single_page();

// Before the first view of `context` exists.
void tune_context_for_single_page(WebKitWebContext* context);

// Before the view loads its page.
void tune_settings_for_single_page(WebKitSettings* settings);

}  // namespace tarnwick::hosts::window
