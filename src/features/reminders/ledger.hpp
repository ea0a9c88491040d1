#pragma once
// The reminders' ledger kept across starts, so that "once a day" holds over a restart on the same day (an
// update's restart, the autostart after logging in again, a second start after quitting): which categories
// each signed-in user was reminded of today, in "reminders.json" beside config.json. Owner-only, replaced whole
// under its lock (platform/owner_files), read at start and written whenever a reminder is shown.
//
// The file holds one day, the day of its last write; entries of any other day are dropped, so a file from
// yesterday, or one written while the clock ran ahead, never keeps a reminder back. A missing file is an empty
// ledger, and so is one that cannot be read, with one warning: at worst a reminder comes twice, never not at
// all.
#include <chrono>
#include <expected>
#include <map>
#include <string>

#include "features/reminders/reminders.hpp"
#include "platform/env.hpp"

namespace tarnwick::features::reminders {

// Each signed-in user's ledger, by the user id the time clock publishes ("" when it publishes none): the
// categories of one account say nothing of another's.
using Ledgers = std::map<std::string, ReminderLedger>;

// The entries of `today` in the file. Empty when there is no file or it cannot be read (then one WARN line
// naming the file and why).
Ledgers load_ledgers(const platform::Env& env, std::chrono::local_days today);

// Adds the entries of `today` to those the file holds now (another program of this user may have written some
// since it was read) and replaces the file with them; every other day is dropped. When it cannot be written,
// the line to log, naming the file and why: the caller's ledger still holds the entries for as long as it runs.
std::expected<void, std::string> save_ledgers(const platform::Env& env, const Ledgers& ledgers,
                                              std::chrono::local_days today);

}  // namespace tarnwick::features::reminders
