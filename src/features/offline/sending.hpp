#pragma once
// When the offline queue is sent, and what the record and category commands and logout tell it.
//
// A send runs in the background (Context::background), never in a command's time: at start, when the network
// monitor finds the network, after any successful call of the record API, on "今すぐ送信". One at a time in
// the program: asked while one runs, the running one goes once more when it ends (across programs the
// store's sending lock orders them). It sends the signed-in user's entries only, and ends with the event
// "offline-queue-changed" whenever it had entries to work on. A 401/403 stops sending with that bearer token:
// nothing goes again, except on "send now", until another token is stored (a renewal or a new sign-in).
//
// The successful reads of a month and of the category list are kept for the signed-in user, in the
// background too, so that the command's answer never waits for the disk. Without a background runner (a
// test's context) nothing is kept or sent.
#include <cstdint>
#include <expected>
#include <string>

#include "features/category/records.hpp"
#include "features/offline/records.hpp"
#include "features/record/records.hpp"
#include "platform/context.hpp"

namespace tarnwick::features::offline {

// Starts a send unless one runs (which then goes once more). `now`: entries waiting out a backoff go too.
// The answer says whether one started and how many entries wait; the failure is the store's or the runner's.
std::expected<SendStarted, std::string> request_send(platform::Context& ctx, bool now);

// --- what other features tell the queue ------------------------------------------------------------------------

// get_record_history answered success: the answer is kept for the signed-in user, and waiting entries go.
void history_read(platform::Context& ctx, Month month, record::HistoryResponse answer);
// get_categories answered success: kept likewise, and waiting entries go.
void categories_read(platform::Context& ctx, category::CategoryResponse answer);
// Any other call of the record API answered: waiting entries go.
void record_api_answered(platform::Context& ctx);
// Logout: a running send stops between its steps, and the kept reads go (the entries stay for their user).
void signed_out(platform::Context& ctx);

}  // namespace tarnwick::features::offline
