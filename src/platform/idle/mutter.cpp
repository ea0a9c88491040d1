// GNOME's idle monitor: Mutter counts the milliseconds since the last input of the whole session, on X11 and
// Wayland alike, and answers GetIdletime on the session bus.
#include "platform/idle/bus.hpp"
#include "platform/idle/open.hpp"

namespace tarnwick::platform::idle {

namespace {

constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";  // the monitor of all input devices
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";

class MutterIdleMonitor final : public IdleSource {
public:
    MutterIdleMonitor(bus::Ref<GDBusConnection> connection, const Clock& clock, std::chrono::milliseconds timeout)
        : connection_(std::move(connection)), clock_(clock), timeout_(timeout) {}

    std::string_view name() const override { return kMutterIdleMonitor; }

    std::optional<Instant> last_input() override {
        auto idle = idle_ms();
        if (!idle) return std::nullopt;
        return input_before(clock_.now(), *idle);
    }

    std::expected<std::uint64_t, std::string> idle_ms() {
        auto reply = bus::call(connection_.get(), {kName, kPath, kInterface, "GetIdletime", nullptr, "(t)", timeout_});
        if (!reply) return std::unexpected(reply.error());
        guint64 ms = 0;
        g_variant_get(reply->get(), "(t)", &ms);
        return ms;
    }

private:
    bus::Ref<GDBusConnection> connection_;
    const Clock& clock_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

Opened<IdleSource> open_mutter_idle_monitor(const Env& env, const Clock& clock, const Options& options) {
    auto connection = bus::connect(env, bus::Bus::session);
    if (!connection) return std::unexpected(connection.error());
    auto source = std::make_unique<MutterIdleMonitor>(std::move(*connection), clock, options.call_timeout);
    // It serves when it answers: the name is owned only where Mutter runs.
    if (auto first = source->idle_ms(); !first) return std::unexpected(first.error());
    return source;
}

}  // namespace tarnwick::platform::idle
