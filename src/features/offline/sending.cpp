/*
 * Keeps one background send going at a time in this process and decides when one starts: on
 * request, or after an answer from the service while the signed-in user has unfinished entries. A
 * start that finds a run in progress only leaves a mark, and the running task goes round once more
 * for it. The state shared between threads sits in one object, used under its mutex, which is
 * released before any store or network work. User, token and store are looked up afresh on each
 * pass, so a sign-in between passes is picked up.
 */
#include "features/offline/sending.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "features/offline/messages.hpp"
#include "features/offline/sender.hpp"
#include "features/offline/service.hpp"
#include "features/offline/store.hpp"
#include "platform/log.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::features::offline {

namespace {

namespace msg = messages;
constexpr std::string_view T = msg::kSenderTarget;

// The program's one send at a time, and what was asked of it meanwhile.
struct Runs {
    std::mutex mutex;
    bool running = false;
    bool again = false;      // asked while running: go once more
    bool again_now = false;  // ... and past the backoffs
    std::stop_source stop;   // logout stops the run in progress; the next run gets a new one
    // The bearer token (its hash: the token itself stays in the store) a 401/403 came back for.
    std::optional<std::size_t> refused_token;
};

Runs& runs() {
    static Runs r;
    return r;
}

// Empty both when the read fails and when no token is stored. The hash serves only for comparing
// within this process.
std::optional<std::size_t> token_hash(const platform::Env& env) {
    auto store = secure_storage::Store::open(env);
    auto token = store.get_string(secure_storage::keys::kApiJwtToken);
    if (!token || !*token) return std::nullopt;
    return std::hash<std::string>{}(**token);
}

void emit(platform::Context& ctx, const QueueChanged& changed) {
    ctx.events.emit("offline-queue-changed", json::write(changed));
}

// One run for the user signed in now.
void send_once(platform::Context& ctx, bool now, std::stop_token stop) {
    auto user = signed_in_user(ctx.env);
    if (!user) return;
    // Taken before the run, so that a token stored while it goes on is not the one marked as
    // refused.
    const auto token = token_hash(ctx.env);
    {
        std::lock_guard lock(runs().mutex);
        // The middle test matters: with no refusal noted and no token stored, two empty optionals
        // would compare equal and hold back the run.
        if (!now && runs().refused_token && runs().refused_token == token) {
            log::info(T, "{}", msg::kWaitingForSignIn);
            return;
        }
    }
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return;  // the store has logged why
    RecordService service(ctx, *user);
    Sender sender(*store, service, ctx.clock);
    const auto report = sender.run(*user, {.ignore_backoff = now, .stop = std::move(stop)});
    {
        std::lock_guard lock(runs().mutex);
        // A run that ended offline or stopped with nothing sent proves nothing about the token, so
        // the mark stays as it was.
        if (report.ended == SendReport::Ended::signed_out) runs().refused_token = token;
        else if (report.sent > 0 || report.ended == SendReport::Ended::finished) runs().refused_token.reset();
    }
    if (report.sent > 0 || report.refused > 0 || report.left > 0)
        emit(ctx, {"sent", report.sent, report.refused, report.left});
}

void run_until_asked_no_more(platform::Context ctx, bool now) {
    for (;;) {
        std::stop_token stop;
        {
            std::lock_guard lock(runs().mutex);
            // Fetched anew for each pass, since a token from a source already stopped would end
            // the next pass at once.
            stop = runs().stop.get_token();
        }
        send_once(ctx, now, stop);
        std::lock_guard lock(runs().mutex);
        // Tested and, below, cleared under one hold of the lock; otherwise a request arriving in
        // between would mark a run that is already leaving, and be lost.
        if (!runs().again) {
            runs().running = false;
            return;
        }
        // Only what was asked meanwhile counts: a run started with `now` true and asked again with
        // false respects the backoffs on its second pass.
        now = runs().again_now;
        runs().again = runs().again_now = false;
    }
}

// Starts the run, or asks the one running to go once more.
std::expected<bool, std::string> start(platform::Context& ctx, bool now) {
    if (!ctx.background) return std::unexpected(std::string(msg::kNoBackground));
    {
        std::lock_guard lock(runs().mutex);
        if (runs().running) {
            runs().again = true;
            // Requests add up: true followed by false still goes past the backoffs.
            runs().again_now = runs().again_now || now;
            return false;
        }
        runs().running = true;
    }
    auto spawned = ctx.background->spawn([task_ctx = ctx, now] { run_until_asked_no_more(task_ctx, now); });
    if (!spawned) {
        std::lock_guard lock(runs().mutex);
        // Without this, later starts would only mark a run that does not exist, and nothing would
        // be sent.
        runs().running = false;
        return std::unexpected(spawned.error());
    }
    return true;
}

// Sends when the user has entries waiting.
void nudge(platform::Context& ctx, Store& store, const std::string& user) {
    if (auto count = store.unfinished_count(user); count && *count > 0) (void)start(ctx, false);
}

// Runs `work` with the signed-in user and the open store, in the background.
template <typename F>
void in_background(platform::Context& ctx, F work) {
    if (!ctx.background) return;
    (void)ctx.background->spawn([task_ctx = ctx, work = std::move(work)]() mutable {
        auto user = signed_in_user(task_ctx.env);
        if (!user) return;
        auto store = Store::open(task_ctx.env, task_ctx.clock);
        if (!store) return;
        work(task_ctx, *store, *user);
    });
}

}  // namespace

std::expected<SendStarted, std::string> request_send(platform::Context& ctx, bool now) {
    auto user = signed_in_user(ctx.env);
    // Checked before opening, so that asking creates no queue. False with a count above zero, as
    // returned at the end, means a run was already going and will go again.
    if (!user || !Store::exists(ctx.env)) return SendStarted{false, 0};
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return std::unexpected(store.error());
    auto count = store->unfinished_count(*user);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return SendStarted{false, 0};
    auto started = start(ctx, now);
    if (!started) return std::unexpected(started.error());
    return SendStarted{*started, *count};
}

void history_read(platform::Context& ctx, Month month, record::HistoryResponse answer) {
    in_background(ctx, [month, answer = std::move(answer)](platform::Context& c, Store& store, const std::string& user) {
        (void)store.keep_month(user, month, json::write(answer));
        nudge(c, store, user);
    });
}

void categories_read(platform::Context& ctx, category::CategoryResponse answer) {
    in_background(ctx, [answer = std::move(answer)](platform::Context& c, Store& store, const std::string& user) {
        (void)store.keep_categories(user, json::write(answer));
        nudge(c, store, user);
    });
}

void record_api_answered(platform::Context& ctx) {
    in_background(ctx, [](platform::Context& c, Store& store, const std::string& user) { nudge(c, store, user); });
}

void signed_out(platform::Context& ctx) {
    {
        std::lock_guard lock(runs().mutex);
        // Stopped before it is replaced, or the request would reach the new source and the run
        // would go on. `running` is left for the task itself to clear when it leaves.
        runs().stop.request_stop();
        runs().stop = std::stop_source{};
        runs().again = runs().again_now = false;
        runs().refused_token.reset();
    }
    // Nothing to forget where no queue was ever made (and none is made for it).
    if (!Store::exists(ctx.env)) return;
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return;
    if (auto forgotten = store->forget_reads(); forgotten) log::info(T, "{}", msg::kReadsForgotten);
}

}  // namespace tarnwick::features::offline
