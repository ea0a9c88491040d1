/*
 * Turns calls from the bridge into operations on the store and turns their results into the
 * answers the UI shows. A command that changes entries opens the store for the signed-in user,
 * makes the change, emits the change event with a fresh unsent count, then answers. Reads of kept
 * data check that a store exists before opening it, so having nothing stored gives an empty answer
 * and not an error. Store failures become the command's error, except in the queue listing, which
 * carries them inside its answer. Sending itself is left to the service; these commands only ask
 * for it.
 */
#include "features/offline/commands.hpp"

#include <fmt/format.h>

#include "features/offline/messages.hpp"
#include "features/offline/records.hpp"
#include "features/offline/sending.hpp"
#include "features/offline/service.hpp"
#include "features/offline/store.hpp"
#include "platform/log.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::offline {
namespace {

namespace msg = messages;
using bridge::Answer;
constexpr std::string_view T = msg::kCommandsTarget;

// The signed-in user and the open queue, or the text the command fails with.
struct Opened {
    std::string user;
    Store store;
};

// Sign-in is checked first, so a signed-out call fails with its own message before the store is
// opened.
Answer<Opened> open_for_signed_in(platform::Context& ctx) {
    auto user = signed_in_user(ctx.env);
    if (!user) return std::unexpected(std::string(msg::kNotSignedIn));
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return std::unexpected(store.error());
    return Opened{std::move(*user), std::move(*store)};
}

// Call this after the change is stored, as the count is read from the store here. A failed count
// is reported as 0 and not as an error, because the change itself has already succeeded. The two
// zeros are the sent and refused totals, which only a send can fill.
void emit_changed(platform::Context& ctx, std::string reason, Store& store, const std::string& user) {
    const auto unsent = store.unfinished_count(user).value_or(0);
    ctx.events.emit("offline-queue-changed", json::write(QueueChanged{std::move(reason), 0, 0, unsent}));
}

Answer<OfflineEntry> queue_offline_record(const QueueArgs& a, platform::Context& ctx) {
    auto opened = open_for_signed_in(ctx);
    if (!opened) return std::unexpected(opened.error());
    // These names refer into `opened`, so it has to stay alive for as long as they are used.
    auto& [user, store] = *opened;
    // The values are matched by position, and neighbouring strings have the same type, so a
    // swapped pair would still compile. A missing memo is kept as empty text, while a missing
    // value stays absent.
    auto kept = store.add({user,
                           {a.category_id, a.category_name, a.category_type, a.category_color, a.unit},
                           a.action,
                           a.memo.value_or(""),
                           a.value,
                           a.slack_user_id,
                           a.pressed_at});
    if (!kept) {
        log::warn(T, msg::kQueueRefused, kept.error());
        return std::unexpected(kept.error());
    }
    emit_changed(ctx, "queued", store, user);
    return shown(*kept);
}

Answer<OfflineQueue> get_offline_queue(const bridge::NoArgs&, platform::Context& ctx) {
    if (!Store::exists(ctx.env)) return OfflineQueue{};
    auto store = Store::open(ctx.env, ctx.clock);
    // The failure travels inside a successful answer, so the caller can tell an unusable queue
    // from an empty one and show the reason.
    if (!store) return OfflineQueue{false, {}, 0, std::nullopt, store.error()};
    OfflineQueue queue;
    // Taken before the sign-in check so that a signed-out caller gets the notice too. Taking it
    // uses it up, which is why the error return further down passes it on.
    if (auto moved = store->take_moved_aside_notice(); moved) queue.moved_aside = *moved;
    auto user = signed_in_user(ctx.env);
    if (!user) return queue;
    auto entries = store->entries(*user);
    if (!entries) return OfflineQueue{false, {}, 0, queue.moved_aside, entries.error()};
    for (const auto& e : *entries) {
        // Done entries are left out, and refused ones are listed but not counted. One waiting, one
        // refused and one done entry give two listed entries and an unsent count of 1.
        if (e.state == State::done) continue;
        if (unfinished(e.state)) ++queue.unsent;
        queue.entries.push_back(shown(e));
    }
    return queue;
}

Answer<SendStarted> send_offline_queue(const SendArgs& a, platform::Context& ctx) {
    // Leaving out `now` means false, so entries waiting out a backoff keep waiting.
    auto started = request_send(ctx, a.now.value_or(false));
    if (!started) return std::unexpected(started.error());
    return *started;
}

// Only a change that was made counts as success. A missing entry leaves the switch for the last
// return, which needs no text from the caller because it reads the same for discarding and
// resending.
EntryChange change_answer(Change change, std::string_view made, std::string_view not_allowed) {
    switch (change) {
        case Change::made: return {true, std::string(made)};
        case Change::not_allowed: return {false, std::string(not_allowed)};
        case Change::no_such_entry: break;
    }
    return {false, std::string(msg::kNoSuchEntry)};
}

Answer<EntryChange> discard_offline_record(const EntryArgs& a, platform::Context& ctx) {
    auto opened = open_for_signed_in(ctx);
    if (!opened) return std::unexpected(opened.error());
    auto& [user, store] = *opened;
    auto changed = store.discard(user, a.id);
    if (!changed) return std::unexpected(changed.error());
    // When nothing changed no event goes out, but the caller still gets an answer saying why.
    if (*changed == Change::made) {
        log::info(T, msg::kDiscardedLog, a.id);
        emit_changed(ctx, "discarded", store, user);
    }
    return change_answer(*changed, msg::kDiscarded, msg::kCannotDiscard);
}

Answer<EntryChange> resend_offline_record(const EntryArgs& a, platform::Context& ctx) {
    auto opened = open_for_signed_in(ctx);
    if (!opened) return std::unexpected(opened.error());
    auto& [user, store] = *opened;
    auto changed = store.resend(user, a.id);
    if (!changed) return std::unexpected(changed.error());
    if (*changed == Change::made) {
        // Announced before the send is requested, so the count still includes the entry just put
        // back.
        emit_changed(ctx, "resent", store, user);
        // The send's own failure (no runner) leaves the entry waiting for the next one.
        (void)request_send(ctx, true);
    }
    return change_answer(*changed, msg::kResent, msg::kCannotResend);
}

Answer<CachedHistory> get_cached_record_history(const CachedMonthArgs& a, platform::Context& ctx) {
    auto user = signed_in_user(ctx.env);
    // The month is checked before the cast below, where -1 would become a huge unsigned number. A
    // month of 0 or 13 is answered as not found, just like a signed-out user or an absent store.
    if (!user || a.month < 1 || a.month > 12 || !Store::exists(ctx.env)) return CachedHistory{};
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return std::unexpected(store.error());
    auto kept = store->kept_month(*user, {a.year, static_cast<unsigned>(a.month)});
    if (!kept) return std::unexpected(kept.error());
    // There are two layers here: the outer one fails when the store could not be read, the inner
    // one is empty when nothing was kept for that month.
    if (!*kept) return CachedHistory{};
    // A kept answer that no longer reads as a month is as good as none.
    auto answer = json::read<record::HistoryResponse>((*kept)->answer);
    if (!answer) return CachedHistory{};
    return CachedHistory{true, (*kept)->read_at, std::move(answer->records)};
}

Answer<CachedCategories> get_cached_categories(const bridge::NoArgs&, platform::Context& ctx) {
    auto user = signed_in_user(ctx.env);
    if (!user || !Store::exists(ctx.env)) return CachedCategories{};
    auto store = Store::open(ctx.env, ctx.clock);
    if (!store) return std::unexpected(store.error());
    auto kept = store->kept_categories(*user);
    if (!kept) return std::unexpected(kept.error());
    if (!*kept) return CachedCategories{};
    // Text that no longer reads as a category list is answered as not found, so a stale format
    // does not surface as an error.
    auto answer = json::read<category::CategoryResponse>((*kept)->answer);
    if (!answer) return CachedCategories{};
    return CachedCategories{true, (*kept)->read_at, std::move(answer->categories)};
}

}  // namespace

// The strings are the names callers use, so renaming a handler must not change them.
bridge::CommandList commands() {
    return {
        bridge::command("queue_offline_record", queue_offline_record),
        bridge::command("get_offline_queue", get_offline_queue),
        bridge::command("send_offline_queue", send_offline_queue),
        bridge::command("discard_offline_record", discard_offline_record),
        bridge::command("resend_offline_record", resend_offline_record),
        bridge::command("get_cached_record_history", get_cached_record_history),
        bridge::command("get_cached_categories", get_cached_categories),
    };
}

}  // namespace tarnwick::features::offline
