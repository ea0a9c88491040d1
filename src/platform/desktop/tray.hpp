#pragma once
// The tray: a StatusNotifierItem (libayatana-appindicator3, a GTK 3 menu exported over com.canonical.dbusmenu),
// as KDE, Xfce, Cinnamon, MATE and GNOME with the AppIndicator extension show it.
//
// A tray is shown only where a host will show it: the session bus has an org.kde.StatusNotifierWatcher whose
// IsStatusNotifierHostRegistered is true. Without one nothing of the tray appears (no XEmbed icon in its
// place) and one INFO line says so. The tray keeps watching: a panel that starts after the program (an
// autostarted program at login often comes first) or restarts brings the icon (back), and shown() follows.
//
// What the tray shows is given whole by show(): the icon, the tooltip and the menu's items, in order. The tray
// decides nothing: the menu model (features/tray) does. Everything here runs on the main thread, under the
// default main context, and the callbacks (an item's activate, on_change) are called there from the main loop,
// never from inside show() or the menu's own handling, so they may call show() themselves.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/session_bus.hpp"

namespace tarnwick::platform::desktop {

enum class TrayIcon { idle, working, on_break };

struct TrayItem {
    std::string label;  // plain text: an underscore is shown, never a mnemonic
    bool enabled = true;
    std::function<void()> activate;
    bool separator = false;  // a line between items; label, enabled and activate are not used

    static TrayItem line() {
        TrayItem item;
        item.separator = true;
        return item;
    }
};

struct TrayView {
    TrayIcon icon = TrayIcon::idle;
    // The StatusNotifierItem of libayatana-appindicator has no ToolTip property: the text is its Title, which
    // hosts show in the tooltip's place, and the icon's accessible description. Lines are separated by "\n".
    std::string tooltip;
    std::vector<TrayItem> items;
};

struct TrayOptions {
    // The item's Id and the prefix of its icons' names (the program's identifier).
    std::string id;
    // Where the tray's icons are written for the host to read (IconThemePath); see tray_icon_dir().
    std::filesystem::path icon_dir;
    // Called on the main loop whenever shown() changes, and once when the first answer of the bus is in.
    std::function<void(bool shown)> on_change;
};

class Tray {
public:
    virtual ~Tray() = default;
    // Replaces what the tray shows. Cheap when nothing changed; the menu is rebuilt only when its items'
    // labels, states or order did.
    virtual void show(TrayView view) = 0;
    // Whether a host shows the tray now.
    virtual bool shown() const = 0;
};

// The tray on this bus; without a bus (nullptr) a tray that is never shown. Its icons are written into
// options.icon_dir first; a folder that cannot be written means no icons (a warning; the host shows its
// placeholder), not no tray.
std::unique_ptr<Tray> open_tray(const SessionBus* bus, TrayOptions options);

// $XDG_RUNTIME_DIR/<id>/icons when the runtime directory is set and absolute, else
// <XDG_CACHE_HOME or ~/.cache>/<id>/icons.
std::filesystem::path tray_icon_dir(const Env& env, const std::string& id);

}  // namespace tarnwick::platform::desktop
