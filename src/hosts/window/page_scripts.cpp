/*
 * Builds the JavaScript that is injected into the page and the calls that later reach it.
 * add_page_scripts installs the event object first and the plug-ins' scripts after it, so those
 * can already use window.__TARNWICK__. event_script then makes the text which, evaluated in the
 * page, runs the listeners registered there. The listeners live in the page's own script state, so
 * a reload starts with none.
 */
#include "hosts/window/page_scripts.hpp"

#include <webkit2/webkit2.h>

#include "bridge/protocol.hpp"
#include "hosts/window/messages.hpp"
#include "platform/log.hpp"

namespace tarnwick::hosts::window {
namespace {

// emit walks a copy of the set, so a listener may add or remove listeners without changing the
// current round, and one that throws is logged while the rest still run. Because listeners sit in
// a Set, registering the same function twice calls it once, and the first removal ends it.
constexpr std::string_view kEventsScript = R"JS((() => {
  const listeners = new Map();
  const api = {
    emit(event, payload) {
      for (const fn of [...(listeners.get(event) ?? [])]) {
        try { fn({ event, payload }); } catch (e) { console.error(e); }
      }
    },
    listen(event, fn) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(fn);
      return () => listeners.get(event)?.delete(fn);
    },
  };
  Object.defineProperty(window, '__TARNWICK__', { value: Object.freeze(api) });
})();)JS";

// A primary click (no Meta, no Alt) on a link with target "_blank", or on any link with Ctrl or Shift held,
// opens http, https, mailto and tel links outside the window (the "open" message, links.hpp).
constexpr std::string_view kOpenerScript = R"JS(document.addEventListener('click', (e) => {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!link || !(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
  let url;
  try { url = new URL(link.href, location.href); } catch { return; }
  if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
  e.preventDefault();
  window.webkit.messageHandlers.open.postMessage(url.href);
}, true);)JS";

// The manager holds its own reference to the script, so the one made here is dropped at once. The
// two null lists put no limit on which addresses get the script.
void add_script(WebKitUserContentManager* content, const char* source) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

std::vector<Plugin> standard_plugins() {
    return {
        {"updater", ""},
        {"dialog", ""},  // alert and confirm are answered natively through the view's script-dialog signal
        {"store", ""},
        {"opener", std::string(kOpenerScript)},
    };
}

std::string_view events_script() { return kEventsScript; }

std::string event_script(std::string_view event, const Json& payload) {
    // Dumping the name as JSON adds the quotes and escapes what would end the string early: the
    // name a"b becomes "a\"b". The && skips the call where the object is undefined.
    return "window.__TARNWICK__ && window.__TARNWICK__.emit(" + Json(event).dump() + ", " + bridge::to_line(payload) +
           ");";
}

void add_page_scripts(WebKitUserContentManager* content, const std::vector<Plugin>& plugins) {
    // The temporary string supplies the closing zero a view does not promise, and lives until
    // add_script has returned.
    add_script(content, std::string(kEventsScript).c_str());
    for (const auto& plugin : plugins) {
        log::debug(msg::kTarget, msg::kPluginLog, plugin.name);
        // A plug-in with an empty script is still logged as registered but adds nothing to the
        // page.
        if (!plugin.page_script.empty()) add_script(content, plugin.page_script.c_str());
    }
}

}  // namespace tarnwick::hosts::window
