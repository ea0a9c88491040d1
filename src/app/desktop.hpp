#pragma once
// The window program's desktop: the tray, the desktop notifications, the reminders and the command line's
// requests. All of them show the clock state the page last published (features/tray/board) and derive none of
// their own; what they record goes through the registry's `record`, checked as the time clock's dialog checks
// it, and the page is told ("records-changed") so that it publishes the new state, which they then follow.
//
// Main thread only, under the default main context. Records run on the workers given; their answers come
// back through the main loop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "features/desktop/requests.hpp"
#include "features/reminders/ledger.hpp"
#include "features/reminders/reminders.hpp"
#include "features/tray/board.hpp"
#include "features/tray/menu.hpp"
#include "platform/desktop/instance.hpp"
#include "platform/desktop/notifications.hpp"
#include "platform/desktop/tray.hpp"

namespace tarnwick::features::idle {
class Desk;
enum class Answer;
}

namespace tarnwick::app {

// What the desktop asks of the window.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void present() = 0;  // shows it and brings it forward
    virtual void close() = 0;    // closes it: the program ends
};

struct DesktopOptions {
    std::string id;                  // the program's identifier: the tray's and the notifications' names
    std::filesystem::path icon_dir;  // where the tray's icons go
    // How long a command line request waits for the page's state (a start still signing in, a record's new
    // state) before it says it has none.
    std::chrono::milliseconds state_wait = std::chrono::seconds(45);
};

class Desktop {
public:
    // `bus` may be null (no session bus): then nothing of the tray or the notifications is shown.
    Desktop(const bridge::Registry& registry, platform::Context& ctx, platform::Background& workers,
            features::tray::ClockBoard& board, WindowControl& window, const platform::desktop::SessionBus* bus,
            DesktopOptions options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Whether closing the window hides it: the user chose 閉じるとトレイに格納 and a host shows the tray.
    bool close_hides() const;

    // A call from the page has been answered: a record it made or changed tells the page's other parts.
    void page_answered(std::string_view cmd, const Json& envelope);

    // A command line request (platform/desktop/instance's handler).
    void request(std::string text, platform::desktop::InstanceServer::Reply reply);

    // Entries the offline queue kept have reached the service (DesktopEvents sees it): one reminder saying how
    // many, unless reminders are off. Main loop.
    void entries_sent(std::int64_t count);

    // The minute's work, now: the tray's running times and the reminders due. The main loop's timer calls it
    // every minute; tests call it after moving their clock.
    void tick();

    // Away from the desk: opens the session's idle and sleep sources (on a worker) and asks the desk's
    // question in the window and as a notification while a category works. No source: nothing changes.
    void watch_idle(std::shared_ptr<features::idle::Desk> desk);

private:
    struct Idle;
    void idle_feed();
    void idle_schedule();
    void idle_preferences(std::string_view cmd, const Json& envelope);
    void idle_poll();
    void idle_changed();
    void idle_notify();
    void idle_answer(std::int64_t question, features::idle::Answer answer);
    void idle_notified(std::int64_t question, std::expected<std::uint32_t, std::string> shown);
    struct Pending;
    enum class Origin { tray, command_line, reminder };

    void published();
    void show_tray();
    void remind();
    void show_reminder(const features::reminders::Reminder& reminder);
    void choose(const features::tray::MenuEntry& entry);
    void record_for(std::int64_t category_id, std::string action, Origin origin);
    void run_record(features::desktop::CheckedRecord checked, Origin origin,
                    std::function<void(std::expected<std::string, std::string>)> done);
    void notify_result(const std::expected<std::string, std::string>& result);
    void serve();
    void answer(int status, std::string output);
    std::optional<features::tray::Published> fresh() const;
    void post(std::function<void()> fn);

    const bridge::Registry& registry_;
    platform::Context& ctx_;
    platform::Background& workers_;
    features::tray::ClockBoard& board_;
    WindowControl& window_;
    DesktopOptions options_;
    std::unique_ptr<platform::desktop::Tray> tray_;
    std::unique_ptr<platform::desktop::Notifier> notifier_;
    // Who was reminded of what today: read at start, written whenever a reminder is shown, so that a restart on
    // the same day does not remind again.
    features::reminders::Ledgers ledgers_;
    bool forgotten_checked_ = false;
    // Categories with a record on its way (0) or recorded at a generation of the board: their entries wait
    // for a newer state.
    std::map<std::int64_t, std::uint64_t> busy_;
    // The requests of the command line, one at a time; and the generation a record left behind, which a
    // request after it waits to see superseded.
    std::deque<std::unique_ptr<Pending>> requests_;
    bool serving_ = false;
    std::uint64_t recorded_at_ = 0;
    unsigned timer_ = 0;
    std::unique_ptr<Idle> idle_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The commands' events on their way to the page, seen by the desktop: a send of the offline queue that
// delivered entries ("offline-queue-changed", reason "sent") becomes its reminder. Everything goes on to the
// page unchanged. emit() may be called from any thread; the desktop hears on the main loop.
class DesktopEvents final : public platform::EventSink {
public:
    explicit DesktopEvents(platform::EventSink& page) : page_(page) {}
    // Main thread: the desktop to tell, or none (before it exists, and before it goes).
    void attach(Desktop* desktop) { desktop_ = desktop; }
    void emit(std::string_view event, const Json& payload) override;

private:
    platform::EventSink& page_;
    std::atomic<Desktop*> desktop_ = nullptr;
};

}  // namespace tarnwick::app
