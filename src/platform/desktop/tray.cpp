#include "platform/desktop/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <deque>
#include <optional>
#include <string_view>

#include "platform/desktop/dirs.hpp"
#include "platform/desktop/messages.hpp"
#include "platform/desktop/tray_icons.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"
#include "platform/paths.hpp"

namespace tarnwick::platform::desktop {

namespace {

using namespace std::string_view_literals;

constexpr auto kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr auto kWatcherPath = "/StatusNotifierWatcher";
constexpr auto kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr int kAskTimeoutMs = 5000;

// An AppIndicator that never stands in for a missing StatusNotifier host with a GtkStatusIcon (an XEmbed tray
// icon): where no host is, nothing of the tray is shown. The class's fallback functions are there to be
// overridden for this.
GType indicator_type() {
    static const GType type = g_type_register_static_simple(
        APP_INDICATOR_TYPE, "TarnwickIndicator", sizeof(AppIndicatorClass),
        [](gpointer klass, gpointer) {
            auto* indicator = static_cast<AppIndicatorClass*>(klass);
            indicator->fallback = nullptr;
            indicator->unfallback = nullptr;
        },
        sizeof(AppIndicator), nullptr, GTypeFlags{});
    return type;
}

std::string icon_name(const std::string& id, TrayIcon icon) {
    switch (icon) {
        case TrayIcon::working: return id + "-tray-working";
        case TrayIcon::on_break: return id + "-tray-break";
        case TrayIcon::idle: break;
    }
    return id + "-tray-idle";
}

// Writes the three icons as <name>.svg straight into the folder: GTK-based hosts find unthemed icons in a
// search path's own folder, and KDE reads a custom icon path's root the same way.
void write_icons(const TrayOptions& options) {
    const auto fail = [&](const owner_files::Problem& p) {
        log::warn(messages::kTrayTarget, fmt::runtime(messages::kTrayIconsFailed), options.icon_dir.string(), p.text());
    };
    if (auto made = make_dirs(options.icon_dir); !made) return fail(made.error());
    auto dir = owner_files::open_owned_dir(options.icon_dir, "tray icon folder");
    if (!dir) return fail(dir.error());
    const std::pair<TrayIcon, std::string_view> icons[] = {
        {TrayIcon::idle, tray_icons::idle}, {TrayIcon::working, tray_icons::working}, {TrayIcon::on_break, tray_icons::on_break}};
    for (const auto& [icon, svg] : icons) {
        // Pictures, not secrets: any program of the user (the panel) may read them.
        if (auto written = owner_files::replace_file_at(dir->get(), icon_name(options.id, icon) + ".svg", svg, 0644);
            !written)
            return fail(written.error());
    }
}

bool same_menu(const std::vector<TrayItem>& a, const std::vector<TrayItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].separator != b[i].separator) return false;
        if (!a[i].separator && (a[i].label != b[i].label || a[i].enabled != b[i].enabled)) return false;
    }
    return true;
}

// Activations wait for the main loop: a callback may replace the menu it was chosen from.
class Activations {
public:
    ~Activations() {
        if (source_) g_source_remove(source_);
    }
    void post(std::function<void()> call) {
        queue_.push_back(std::move(call));
        if (!source_) source_ = g_idle_add(&Activations::run, this);
    }

private:
    static gboolean run(gpointer data) {
        auto* self = static_cast<Activations*>(data);
        self->source_ = 0;
        auto calls = std::move(self->queue_);
        self->queue_.clear();
        for (auto& call : calls) call();
        return G_SOURCE_REMOVE;
    }
    std::deque<std::function<void()>> queue_;
    guint source_ = 0;
};

class StatusNotifierTray final : public Tray {
public:
    StatusNotifierTray(GDBusConnection* bus, TrayOptions options) : bus_(bus), options_(std::move(options)) {
        g_object_ref(bus_);
        // Called back at once from the main loop with the watcher's owner, or that it has none.
        watch_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &StatusNotifierTray::watcher_appeared,
                                                &StatusNotifierTray::watcher_vanished, this, nullptr);
    }

    ~StatusNotifierTray() override {
        forget_watcher();
        g_bus_unwatch_name(watch_);
        if (indicator_) g_object_unref(indicator_);
        drop_menu(menu_);
        g_object_unref(bus_);
    }

    void show(TrayView view) override {
        view_ = std::move(view);
        apply();
    }

    bool shown() const override { return shown_; }

private:
    static void watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->forget_watcher();
        self->watcher_owner_ = owner;
        // A host that registers or leaves later changes the answer; the signals come from the watcher only.
        self->host_signals_ = g_dbus_connection_signal_subscribe(
            self->bus_, owner, kWatcherInterface, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &StatusNotifierTray::watcher_signal, self, nullptr);
        self->ask_host();
    }

    static void watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->forget_watcher();
        self->decide(false, messages::kNoWatcher);
    }

    static void watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant*, gpointer data) {
        if (signal == "StatusNotifierHostRegistered"sv || signal == "StatusNotifierHostUnregistered"sv)
            static_cast<StatusNotifierTray*>(data)->ask_host();
    }

    void ask_host() {
        cancel_question();
        asking_ = g_cancellable_new();
        g_dbus_connection_call(bus_, watcher_owner_.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kAskTimeoutMs, asking_,
                               &StatusNotifierTray::host_answered, this);
    }

    static void host_answered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A cancelled question belongs to a watcher that has gone, or to a tray that has: `data` may be gone.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;
        }
        auto* self = static_cast<StatusNotifierTray*>(data);
        bool host = false;
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        } else {
            // A watcher that cannot say has no host we could count on.
            g_error_free(error);
        }
        self->decide(host, messages::kNoHost);
    }

    void cancel_question() {
        if (!asking_) return;
        g_cancellable_cancel(asking_);
        g_object_unref(asking_);
        asking_ = nullptr;
    }

    void forget_watcher() {
        cancel_question();
        if (host_signals_) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
        host_signals_ = 0;
        watcher_owner_.clear();
    }

    void decide(bool host, std::string_view reason) {
        const bool first = !decided_;
        const bool was = shown_;
        decided_ = true;
        shown_ = host;
        if (host && !indicator_) create_indicator();
        if (host && (first || !was))
            log::info(messages::kTrayTarget, "{}", messages::kTrayShown);
        else if (!host && (first || was))
            log::info(messages::kTrayTarget, fmt::runtime(messages::kNoTray), reason);
        if ((first || was != shown_) && options_.on_change) options_.on_change(shown_);
    }

    void create_indicator() {
        write_icons(options_);
        indicator_ = APP_INDICATOR(g_object_new(indicator_type(), "id", options_.id.c_str(), "category",
                                                "ApplicationStatus", "icon-name",
                                                icon_name(options_.id, view_.icon).c_str(), "icon-theme-path",
                                                options_.icon_dir.c_str(), nullptr));
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        apply();
    }

    // What view_ holds, onto the indicator; until a host shows one there is nothing to apply it to.
    void apply() {
        if (!indicator_) return;
        // Each change is a signal to the host: only what changed is sent.
        if (applied_icon_ != view_.icon || applied_tooltip_ != view_.tooltip) {
            app_indicator_set_icon_full(indicator_, icon_name(options_.id, view_.icon).c_str(), view_.tooltip.c_str());
            app_indicator_set_title(indicator_, view_.tooltip.c_str());
            applied_icon_ = view_.icon;
            applied_tooltip_ = view_.tooltip;
        }
        if (!menu_ || !same_menu(menu_items_, view_.items)) rebuild_menu();
    }

    void rebuild_menu() {
        GtkWidget* menu = gtk_menu_new();
        g_object_ref_sink(menu);
        guint index = 0;
        for (const auto& item : view_.items) {
            GtkWidget* widget = item.separator ? gtk_separator_menu_item_new()
                                               : gtk_menu_item_new_with_label(item.label.c_str());
            if (!item.separator) {
                gtk_widget_set_sensitive(widget, item.enabled);
                g_object_set_data(G_OBJECT(widget), "tarnwick-index", GUINT_TO_POINTER(index));
                g_signal_connect(widget, "activate", G_CALLBACK(&StatusNotifierTray::item_activated), this);
            }
            gtk_widget_show(widget);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
            ++index;
        }
        app_indicator_set_menu(indicator_, GTK_MENU(menu));
        drop_menu(menu_);
        menu_ = menu;
        menu_items_.clear();
        for (const auto& item : view_.items) {
            menu_items_.push_back(item);
            menu_items_.back().activate = nullptr;
        }
    }

    // A menu sits in a popup window of its own, which holds it until it is destroyed.
    static void drop_menu(GtkWidget* menu) {
        if (!menu) return;
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }

    static void item_activated(GtkMenuItem* widget, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        // A shell may send a click for an item it shows greyed out; a disabled item does nothing.
        if (!gtk_widget_get_sensitive(GTK_WIDGET(widget))) return;
        const auto index = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "tarnwick-index"));
        // The items of the current view: show() with the same menu may have given new callbacks.
        if (index < self->view_.items.size() && self->view_.items[index].activate)
            self->activations_.post(self->view_.items[index].activate);
    }

    GDBusConnection* bus_;
    TrayOptions options_;
    guint watch_ = 0;
    guint host_signals_ = 0;
    GCancellable* asking_ = nullptr;
    std::string watcher_owner_;
    bool decided_ = false;
    bool shown_ = false;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::vector<TrayItem> menu_items_;  // what menu_ was built from, without the callbacks
    std::optional<TrayIcon> applied_icon_;
    std::optional<std::string> applied_tooltip_;
    TrayView view_;
    Activations activations_;
};

// Without a session bus: never shown, said once.
class NoTray final : public Tray {
public:
    explicit NoTray(std::function<void(bool)> on_change) : on_change_(std::move(on_change)) {
        log::info(messages::kTrayTarget, fmt::runtime(messages::kNoTray), messages::kNoSessionBus);
        if (on_change_) answer_ = g_idle_add(&NoTray::answer, this);
    }
    ~NoTray() override {
        if (answer_) g_source_remove(answer_);
    }
    void show(TrayView) override {}
    bool shown() const override { return false; }

private:
    static gboolean answer(gpointer data) {
        auto* self = static_cast<NoTray*>(data);
        self->answer_ = 0;
        self->on_change_(false);
        return G_SOURCE_REMOVE;
    }
    std::function<void(bool)> on_change_;
    guint answer_ = 0;
};

std::optional<std::filesystem::path> absolute(const Env& env, const char* name) {
    auto value = env.get(name);
    if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) return std::nullopt;
    return std::filesystem::path(*value);
}

}  // namespace

std::unique_ptr<Tray> open_tray(const SessionBus* bus, TrayOptions options) {
    if (!bus) return std::make_unique<NoTray>(std::move(options.on_change));
    return std::make_unique<StatusNotifierTray>(bus->connection(), std::move(options));
}

std::filesystem::path tray_icon_dir(const Env& env, const std::string& id) {
    if (auto runtime = absolute(env, "XDG_RUNTIME_DIR")) return *runtime / id / "icons";
    if (auto cache = absolute(env, "XDG_CACHE_HOME")) return *cache / id / "icons";
    return home_dir(env) / ".cache" / id / "icons";
}

}  // namespace tarnwick::platform::desktop
