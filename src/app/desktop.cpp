#include "app/desktop.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include "features/desktop/messages.hpp"
#include "features/desktop/record.hpp"
#include "features/desktop/records.hpp"
#include "features/desktop/status.hpp"
#include "features/offline/records.hpp"
#include "features/idle/desk.hpp"
#include "features/idle/messages.hpp"
#include "features/idle/record.hpp"
#include "features/idle/sources.hpp"
#include "features/reminders/messages.hpp"
#include "features/preferences/service.hpp"
#include "features/tray/clock.hpp"
#include "generated/product.hpp"
#include "platform/desktop/local_time.hpp"
#include "platform/idle/open.hpp"
#include "platform/log.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::app {

namespace msg = features::desktop::messages;
namespace tray = features::tray;
namespace reminders = features::reminders;
using features::desktop::CheckedRecord;
using features::desktop::RecordRequest;

namespace {

constexpr guint kTickSeconds = 60;

// The exit statuses of a request: answered, refused or failed, not understood.
constexpr int kAnswered = 0;
constexpr int kRefused = 1;
constexpr int kBadRequest = 2;

std::string_view origin_name(int origin) {
    switch (origin) {
        case 0: return "tray";
        case 1: return "command-line";
        default: return "reminder";
    }
}

// "HH:MM" as minutes after midnight; the preferences keep it valid.
std::optional<std::chrono::minutes> time_of_day(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    return std::chrono::minutes(h * 60 + m);
}

// The day the local wall clock reads at `at`: the reminders' day.
std::chrono::local_days local_day(std::chrono::system_clock::time_point at) {
    return std::chrono::floor<std::chrono::days>(platform::desktop::to_local(at));
}

reminders::ReminderSettings reminder_settings(const features::preferences::Preferences& p) {
    reminders::ReminderSettings s;
    s.enabled = p.reminders_enabled;
    s.at = time_of_day(p.reminder_time);
    s.after = std::chrono::hours(p.reminder_after_hours);
    return s;
}

}  // namespace

struct Desktop::Pending {
    features::desktop::InstanceRequest request;
    platform::desktop::InstanceServer::Reply reply;
    // Set once the stored session has been looked at: without one no state is worth waiting for.
    bool signed_out = false;
    bool looked = false;
    guint deadline = 0;
    bool expired = false;
};

Desktop::Desktop(const bridge::Registry& registry, platform::Context& ctx, platform::Background& workers,
                 tray::ClockBoard& board, WindowControl& window, const platform::desktop::SessionBus* bus,
                 DesktopOptions options)
    : registry_(registry), ctx_(ctx), workers_(workers), board_(board), window_(window), options_(std::move(options)) {
    ledgers_ = reminders::load_ledgers(ctx_.env, local_day(ctx_.clock.now()));
    tray_ = platform::desktop::open_tray(bus, {.id = options_.id, .icon_dir = options_.icon_dir, .on_change = {}});
    notifier_ = platform::desktop::open_notifier(bus, {std::string(product::kName), options_.id, options_.id});
    board_.listen([this, alive = std::weak_ptr<bool>(alive_)] {
        // On the publishing command's worker: the rest happens on the main loop.
        if (alive.lock()) post([this] { published(); });
    });
    timer_ = g_timeout_add_seconds(
        kTickSeconds,
        [](gpointer self) -> gboolean {
            static_cast<Desktop*>(self)->tick();
            return G_SOURCE_CONTINUE;
        },
        this);
    show_tray();
}

Desktop::~Desktop() {
    idle_.reset();
    board_.listen({});
    if (timer_) g_source_remove(timer_);
    for (auto& p : requests_)
        if (p->deadline) g_source_remove(p->deadline);
    *alive_ = false;
}

void Desktop::post(std::function<void()> fn) {
    struct Posted {
        std::weak_ptr<bool> alive;
        std::function<void()> fn;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<Posted*>(data);
            if (auto alive = posted->alive.lock(); alive && *alive) posted->fn();
            return G_SOURCE_REMOVE;
        },
        new Posted{alive_, std::move(fn)}, [](gpointer data) { delete static_cast<Posted*>(data); });
}

bool Desktop::close_hides() const {
    return tray_->shown() && features::preferences::load(ctx_.env).preferences.close_to_tray;
}

void Desktop::page_answered(std::string_view cmd, const Json& envelope) {
    if (cmd == "get_preferences" || cmd == "set_preferences") idle_preferences(cmd, envelope);
    if (cmd != "record" && cmd != "update_record" && cmd != "delete_record") return;
    const auto ok = envelope.find("ok");
    if (ok == envelope.end() || !ok->is_object()) return;
    const auto success = ok->find("success");
    if (success == ok->end() || !success->is_boolean() || !success->get<bool>()) return;
    ctx_.events.emit("records-changed", Json{{"origin", "window"}});
}

void Desktop::tick() {
    show_tray();
    remind();
    idle_poll();
}

void Desktop::published() {
    const auto latest = board_.latest();
    if (!latest) return;
    // A record's category waits for a state newer than the one it was recorded against.
    std::erase_if(busy_, [&](const auto& b) { return b.second != 0 && b.second < latest->generation; });
    show_tray();
    remind();
    serve();
    idle_feed();
}

void Desktop::show_tray() {
    const auto latest = board_.latest();
    tray::MenuInput input;
    if (latest) {
        input.clocks = tray::clocks_at(*latest, ctx_.clock.now());
        input.signed_in = latest->state.signed_in;
    }
    for (const auto& [id, _] : busy_) input.busy.insert(id);
    tray_->show(tray::tray_view(tray::build_menu(input), [this](const tray::MenuEntry& e) { choose(e); }));
}

void Desktop::remind() {
    const auto latest = board_.latest();
    if (!latest || !latest->state.signed_in) return;
    const auto now = ctx_.clock.now();
    const reminders::Moment moment{now, platform::desktop::to_local(now)};
    const auto settings = reminder_settings(features::preferences::load(ctx_.env).preferences);
    const auto clocks = tray::clocks_at(*latest, now);
    auto& ledger = ledgers_[latest->state.user_id.value_or("")];
    // The forgotten clock-outs are a start's reminder: the first state signed in says which they are. They come
    // first: a session left open since an earlier day is that, more than one running long.
    std::vector<reminders::Reminder> due;
    if (!forgotten_checked_) {
        forgotten_checked_ = true;
        due = reminders::forgotten_reminders(latest->state.forgotten, clocks, moment, settings, ledger);
    }
    for (auto& r : reminders::due_reminders(clocks, moment, settings, ledger)) due.push_back(std::move(r));
    if (due.empty()) return;
    for (const auto& r : due) show_reminder(r);
    // Kept after they are shown: a program ended in between reminds once more, rather than never that day.
    if (auto saved = reminders::save_ledgers(ctx_.env, ledgers_, local_day(now)); !saved)
        log::warn(reminders::messages::kLedgerTarget, "{}", saved.error());
}

// The notifier leaves the actions out where the server shows none: the text alone then.
void Desktop::show_reminder(const reminders::Reminder& r) {
    platform::desktop::Notification n{r.title, r.body, {}};
    for (const auto& a : r.actions) {
        std::function<void()> invoked;
        if (a.key == reminders::messages::kRecordOutKey)
            invoked = [this, id = r.category_id] { record_for(id, "out", Origin::reminder); };
        else
            invoked = [this] { window_.present(); };
        n.actions.push_back({a.key, a.label, std::move(invoked)});
    }
    notifier_->notify(std::move(n));
}

void Desktop::choose(const tray::MenuEntry& entry) {
    switch (entry.choice) {
        case tray::Choice::record: return record_for(entry.category_id, entry.action, Origin::tray);
        case tray::Choice::open_record_dialog:
            window_.present();
            ctx_.events.emit("open-record-dialog", Json{{"categoryId", entry.category_id}, {"action", entry.action}});
            return;
        case tray::Choice::show_window: return window_.present();
        case tray::Choice::quit: return window_.close();
    }
}

void Desktop::record_for(std::int64_t category_id, std::string action, Origin origin) {
    const auto latest = board_.latest();
    if (!latest) return;
    if (busy_.contains(category_id)) return;
    RecordRequest request;
    request.action = std::move(action);
    request.category_id = category_id;
    auto checked = features::desktop::check_record(latest->state, request);
    if (!checked) return notify_result(std::unexpected(checked.error()));
    run_record(std::move(*checked), origin, [this](auto result) { notify_result(result); });
}

void Desktop::run_record(CheckedRecord checked, Origin origin,
                         std::function<void(std::expected<std::string, std::string>)> done) {
    const std::int64_t id = checked.category.id;
    busy_[id] = 0;
    show_tray();
    const int from = static_cast<int>(origin);
    auto started = workers_.spawn([this, alive = std::weak_ptr<bool>(alive_), checked = std::move(checked), id, from,
                                   done = std::move(done)]() mutable {
        auto result = features::desktop::record_checked(registry_, ctx_, checked);
        if (!alive.lock()) return;
        post([this, id, from, result = std::move(result), done = std::move(done)] {
            const auto latest = board_.latest();
            if (result) {
                log::info(msg::kTarget, msg::kRecordedLog, origin_name(from), id, *result);
                // Until the page has published the state after this record, the category's entries wait.
                busy_[id] = latest ? latest->generation : 0;
                recorded_at_ = latest ? latest->generation : 0;
                ctx_.events.emit("records-changed", Json{{"origin", origin_name(from)}});
            } else {
                log::warn(msg::kTarget, msg::kRecordFailedLog, origin_name(from), result.error());
                busy_.erase(id);
            }
            show_tray();
            done(result);
        });
    });
    if (!started) {
        busy_.erase(id);
        show_tray();
        done(std::unexpected(std::string(msg::kRecordFailedRetry)));
    }
}

void Desktop::notify_result(const std::expected<std::string, std::string>& result) {
    platform::desktop::Notification n;
    if (result) {
        n.title = *result;
    } else {
        n.title = msg::kRecordFailedTitle;
        n.body = result.error();
    }
    notifier_->notify(std::move(n));
}

void Desktop::entries_sent(std::int64_t count) {
    const auto settings = reminder_settings(features::preferences::load(ctx_.env).preferences);
    if (auto reminder = reminders::sent_reminder(count, settings)) show_reminder(*reminder);
}

void DesktopEvents::emit(std::string_view event, const Json& payload) {
    page_.emit(event, payload);
    if (event != "offline-queue-changed") return;
    const auto changed = json::read<features::offline::QueueChanged>(payload);
    if (!changed || changed->reason != "sent" || changed->sent <= 0) return;
    struct Sent {
        DesktopEvents* self;
        std::int64_t count;
    };
    // The sender runs on a worker; the desktop lives on the main loop.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            const auto* sent = static_cast<Sent*>(data);
            if (Desktop* desktop = sent->self->desktop_) desktop->entries_sent(sent->count);
            return G_SOURCE_REMOVE;
        },
        new Sent{this, changed->sent}, [](gpointer data) { delete static_cast<Sent*>(data); });
}

// --- the command line ---------------------------------------------------------------------------------------

void Desktop::request(std::string text, platform::desktop::InstanceServer::Reply reply) {
    log::info(msg::kTarget, msg::kRequestLog, text);
    auto parsed = json_parse::parse(text);
    auto request = parsed ? json::read<features::desktop::InstanceRequest>(*parsed)
                          : std::expected<features::desktop::InstanceRequest, std::string>(std::unexpected(parsed.error()));
    if (request && request->kind != "record" && request->kind != "status")
        request = std::unexpected(fmt::format("kind: {}", request->kind));
    if (!request) {
        reply({kBadRequest, fmt::format(fmt::runtime(msg::kBadRequest), request.error()) + "\n"});
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->request = std::move(*request);
    pending->reply = std::move(reply);
    Pending* p = pending.get();
    requests_.push_back(std::move(pending));
    // Without a stored session the page will publish nothing to record against: say so at once.
    auto started = workers_.spawn([this, alive = std::weak_ptr<bool>(alive_), p] {
        auto token = registry_.call("get_access_token", Json::object(), ctx_);
        const bool signed_out = token && (!token->is_string() || token->get<std::string>().empty());
        if (!alive.lock()) return;
        post([this, p, signed_out] {
            p->looked = true;
            p->signed_out = signed_out;
            serve();
        });
    });
    if (!started) p->looked = true;
    // How long it waits for a state to answer from; one that has come by then is used however late it is served.
    struct Expiry {
        Desktop* self;
        Pending* pending;
    };
    p->deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(options_.state_wait.count()),
        [](gpointer data) -> gboolean {
            auto* e = static_cast<Expiry*>(data);
            e->pending->expired = true;
            e->pending->deadline = 0;
            e->self->serve();
            return G_SOURCE_REMOVE;
        },
        new Expiry{this, p}, [](gpointer data) { delete static_cast<Expiry*>(data); });
    serve();
}

std::optional<tray::Published> Desktop::fresh() const {
    auto latest = board_.latest();
    if (!latest || latest->generation <= recorded_at_) return std::nullopt;
    return latest;
}

void Desktop::answer(int status, std::string output) {
    auto front = std::move(requests_.front());
    requests_.pop_front();
    if (front->deadline) g_source_remove(front->deadline);
    front->reply({status, std::move(output)});
}

void Desktop::serve() {
    while (!serving_ && !requests_.empty()) {
        Pending& p = *requests_.front();
        if (!p.looked) return;
        const bool record = p.request.kind == "record";
        const auto state = fresh();
        if (p.signed_out || (state && !state->state.signed_in)) {
            if (record) {
                answer(kRefused, std::string(msg::kSignInNeeded) + "\n");
            } else {
                features::desktop::StatusReport report;
                report.text = msg::kSignedOut;
                answer(kAnswered, p.request.json ? json::write(report).dump() + "\n"
                                                 : features::desktop::status_text(report));
            }
            continue;
        }
        if (!state) {
            if (!p.expired) return;  // its deadline says when to stop waiting
            answer(kRefused, std::string(msg::kNoState) + "\n");
            continue;
        }
        if (!record) {
            const auto report = features::desktop::status_report(*state, ctx_.clock.now());
            answer(kAnswered, p.request.json ? json::write(report).dump() + "\n" : features::desktop::status_text(report));
            continue;
        }
        RecordRequest r{p.request.action, p.request.category, std::nullopt, p.request.memo, p.request.value};
        auto checked = features::desktop::check_record(state->state, r);
        if (!checked) {
            answer(kRefused, checked.error() + "\n");
            continue;
        }
        if (busy_.contains(checked->category.id)) return;  // a tray record of it is on its way
        serving_ = true;
        run_record(std::move(*checked), Origin::command_line, [this](auto result) {
            serving_ = false;
            if (result)
                answer(kAnswered, *result + "\n");
            else
                answer(kRefused, result.error() + "\n");
            serve();
        });
        return;
    }
}

}  // namespace tarnwick::app

// --- away from the desk ---------------------------------------------------------------------------------------
//
// The desk decides (features/idle); this block feeds it on the main loop and shows its question in both
// places: the window (brought to the front; the page hears "idle-question" and reads get_idle_question) and a
// notification with the three answers. An answer in either place closes the question for both.

namespace tarnwick::app {

namespace idle = features::idle;

namespace {

constexpr std::string_view kIdleKeep = "idle-keep";
constexpr std::string_view kIdleBreak = "idle-break";
constexpr std::string_view kIdleEnd = "idle-end";

std::chrono::seconds utc_offset(idle::Instant at) {
    return platform::desktop::to_local(at).time_since_epoch() -
           std::chrono::floor<std::chrono::seconds>(at).time_since_epoch();
}

idle::Settings idle_settings_of(const features::preferences::Preferences& p) {
    return {p.idle_detection_enabled, std::chrono::minutes(std::max<std::int64_t>(p.idle_minutes, 1))};
}

idle::WorkState work_state(std::string_view state) {
    if (state == "Working") return idle::WorkState::working;
    if (state == "OnBreak") return idle::WorkState::on_break;
    if (state == "Finished") return idle::WorkState::finished;
    return idle::WorkState::not_started;
}

}  // namespace

struct Desktop::Idle {
    std::shared_ptr<idle::Desk> desk;
    platform::idle::Sources sources;
    idle::Settings settings;  // as the page last read or saved the preferences
    guint poll = 0;
    // The notification of the open question: the question it shows and the server's id once known.
    std::int64_t notified = 0;
    std::optional<std::uint32_t> notification;
    bool notifying = false;  // a Notify is out, its id not yet known
    bool stale = false;      // the question changed meanwhile: shown again once it is

    ~Idle() {
        if (poll) g_source_remove(poll);
        desk->listen({});
        desk->set_recorder({});
    }
};

void Desktop::watch_idle(std::shared_ptr<idle::Desk> desk) {
    if (!desk || idle_) return;
    idle_ = std::make_unique<Idle>();
    idle_->desk = desk;
    // Answered from the page, the recording runs on that call's worker; the references outlive the desktop.
    desk->set_recorder([&registry = registry_, &ctx = ctx_, &board = board_](const std::vector<idle::Action>& actions) {
        const auto latest = board.latest();
        auto result = idle::record_answer(registry, ctx, latest ? latest->state : features::tray::ClockState{}, actions,
                                          utc_offset);
        if (result.recorded + result.kept > 0) ctx.events.emit("records-changed", Json{{"origin", "idle"}});
        return result;
    });
    desk->listen([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) post([this] { idle_changed(); });
    });
    // The idle choices come from the page's own reads and saves of the preferences (idle_preferences), never
    // from a read of this block's: each read of a file that cannot be read logs a warning. Until then, the
    // defaults.
    const auto threshold = idle::Settings{}.threshold;
    // Opening talks to the desktop and may take a second per candidate: not on the main thread.
    auto started = workers_.spawn([this, alive = std::weak_ptr<bool>(alive_), threshold] {
        auto on_sleep = [this, alive](const platform::idle::SleepEvent& event) {
            if (!alive.lock()) return;
            post([this, event] {
                if (!idle_) return;
                idle_->desk->sleep_event(event);
                idle_schedule();
            });
        };
        auto sources = std::make_shared<platform::idle::Sources>(
            platform::idle::open_sources(ctx_.env, ctx_.clock, on_sleep, idle::source_options(threshold)));
        idle::announce(*sources);
        if (!alive.lock()) return;
        post([this, sources] {
            if (!idle_ || (!sources->idle && !sources->sleep)) return;
            idle_->sources = std::move(*sources);
            idle_->desk->start(idle_->sources.idle.get(), ctx_.clock, idle_->settings, utc_offset);
            idle_feed();
        });
    });
    if (!started) log::warn(msg::kTarget, "{}", started.error());
}

// The categories' states as the page last published them.
void Desktop::idle_feed() {
    if (!idle_ || !idle_->desk->started()) return;
    const auto latest = board_.latest();
    std::vector<idle::CategoryState> states;
    if (latest && latest->state.signed_in)
        for (const auto& c : latest->state.categories)
            if (c.category_type == "duration") states.push_back({c.id, work_state(c.state)});
    idle_->desk->set_categories(std::move(states));
    idle_schedule();
}

// The preferences as the page read or saved them: their idle choices.
void Desktop::idle_preferences(std::string_view cmd, const Json& envelope) {
    if (!idle_) return;
    const auto ok = envelope.find("ok");
    if (ok == envelope.end() || !ok->is_object()) return;
    const Json* stored = &*ok;
    if (cmd == "get_preferences") {
        const auto inner = ok->find("preferences");
        if (inner == ok->end()) return;
        stored = &*inner;
    }
    auto read = json::read<features::preferences::Preferences>(*stored);
    if (!read) return;
    idle_->settings = idle_settings_of(*read);
    if (!idle_->desk->started()) return;
    idle_->desk->set_settings(idle_->settings);
    idle_schedule();
}

// The minute's poll: the clock may have moved past a threshold the timer has not reached yet.
void Desktop::idle_poll() {
    if (!idle_ || !idle_->desk->started()) return;
    idle_->desk->poll();
    idle_schedule();
}

// One timer, always for the watch's next moment: none while there is nothing to watch.
void Desktop::idle_schedule() {
    if (!idle_) return;
    if (idle_->poll) g_source_remove(idle_->poll);
    idle_->poll = 0;
    const auto next = idle_->desk->next_poll();
    if (!next) return;
    idle_->poll = g_timeout_add_full(
        G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(std::max<std::int64_t>(next->count(), 0)),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Desktop*>(data);
            self->idle_->poll = 0;
            self->idle_->desk->poll();
            self->idle_schedule();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// The open question changed (asked, extended, withdrawn or answered): both places follow it.
void Desktop::idle_changed() {
    if (!idle_) return;
    const auto shown = idle_->desk->shown();
    ctx_.events.emit("idle-question", json::write(idle::QuestionState{shown}));
    if (!shown) {
        if (idle_->notification) notifier_->close(*idle_->notification);
        idle_->notification.reset();
        idle_->notified = 0;
        return;
    }
    if (shown->id != idle_->notified) {
        window_.present();
        // A newer question replaces the notification of one that was never closed.
        idle_->notified = shown->id;
    }
    idle_notify();
}

// Shows the open question as a notification, in place of the one shown before. While the server has not yet
// said which id it gave the last one, the next waits for it: replacing needs that id.
void Desktop::idle_notify() {
    const auto shown = idle_->desk->shown();
    if (!shown) return;
    if (idle_->notifying) {
        idle_->stale = true;
        return;
    }
    idle_->notifying = true;
    idle_->stale = false;
    platform::desktop::Notification n;
    n.title = shown->message;
    n.replaces = idle_->notification.value_or(0);
    const std::pair<std::string_view, std::pair<idle::Answer, std::string>> answers[] = {
        {kIdleKeep, {idle::Answer::keep, shown->keep}},
        {kIdleBreak, {idle::Answer::as_break, shown->as_break}},
        {kIdleEnd, {idle::Answer::end, shown->end}},
    };
    for (const auto& [key, choice] : answers) {
        n.actions.push_back({std::string(key), choice.second, [this, id = shown->id, answer = choice.first] {
                                 idle_answer(id, answer);
                             }});
    }
    n.actions.push_back({"default", shown->message, [this] { window_.present(); }});
    notifier_->notify(std::move(n), [this, alive = std::weak_ptr<bool>(alive_), id = shown->id](auto shown_as) {
        if (alive.lock()) idle_notified(id, std::move(shown_as));
    });
}

// An answer pressed on the notification records on a worker, as the page's does; a failure is shown.
void Desktop::idle_answer(std::int64_t question, idle::Answer answer) {
    auto started = workers_.spawn([this, alive = std::weak_ptr<bool>(alive_), desk = idle_->desk, question, answer] {
        auto result = desk->answer(question, answer);
        if (result.success || !alive.lock()) return;
        post([this, text = std::move(result.message)] {
            notifier_->notify({std::string(idle::messages::kRecordFailedTitle), text, {}});
        });
    });
    if (!started) log::warn(msg::kTarget, "{}", started.error());
}

// The server's id for the question's notification: closed at once when the question closed meanwhile.
void Desktop::idle_notified(std::int64_t question, std::expected<std::uint32_t, std::string> shown) {
    if (!idle_) return;
    idle_->notifying = false;
    const auto open = idle_->desk->shown();
    if (shown && (!open || open->id != question)) {
        notifier_->close(*shown);
        idle_->notification.reset();
    } else if (shown) {
        idle_->notification = *shown;
    }
    if (idle_->stale) idle_notify();
}

}  // namespace tarnwick::app
