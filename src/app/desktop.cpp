#include "app/desktop.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include "features/desktop/messages.hpp"
#include "features/desktop/record.hpp"
#include "features/desktop/records.hpp"
#include "features/desktop/status.hpp"
#include "features/reminders/messages.hpp"
#include "features/preferences/service.hpp"
#include "features/tray/clock.hpp"
#include "generated/product.hpp"
#include "platform/desktop/local_time.hpp"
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
}

void Desktop::published() {
    const auto latest = board_.latest();
    if (!latest) return;
    // A record's category waits for a state newer than the one it was recorded against.
    std::erase_if(busy_, [&](const auto& b) { return b.second != 0 && b.second < latest->generation; });
    show_tray();
    remind();
    serve();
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
    // The forgotten clock-outs are a start's reminder: the first state signed in says which they are. They come
    // first: a session left open since an earlier day is that, more than one running long.
    std::vector<reminders::Reminder> due;
    if (!forgotten_checked_) {
        forgotten_checked_ = true;
        due = reminders::forgotten_reminders(latest->state.forgotten, clocks, moment, settings, ledger_);
    }
    for (auto& r : reminders::due_reminders(clocks, moment, settings, ledger_)) due.push_back(std::move(r));
    for (const auto& r : due) {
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

void Desktop::entries_sent(std::size_t count) {
    notifier_->notify({std::string(msg::kEntriesSentTitle), fmt::format(fmt::runtime(msg::kEntriesSentBody), count), {}});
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
