#include "features/preferences/service.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "features/config/service.hpp"
#include "features/preferences/messages.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::preferences {

namespace fs = std::filesystem;
namespace files = platform::owner_files;
namespace msg = messages;

namespace {

constexpr std::string_view T = "quorvel_lib::features::preferences::service";
constexpr const char* kFileName = "preferences.json";
constexpr std::size_t kMaxExcluded = 1000;
// Fourteen short values and at most kMaxExcluded ids of 20 characters or fewer: every record that passes the
// rules below is written well within this, so a file the program wrote always reads back.
constexpr off_t kMaxFileSize = 64 << 10;

// "HH:MM" from 00:00 to 23:59, two digits each.
bool is_time_of_day(std::string_view t) {
    if (t.size() != 5 || t[2] != ':') return false;
    for (std::size_t i : {0, 1, 3, 4})
        if (t[i] < '0' || t[i] > '9') return false;
    const int hours = (t[0] - '0') * 10 + (t[1] - '0');
    const int minutes = (t[3] - '0') * 10 + (t[4] - '0');
    return hours < 24 && minutes < 60;
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) { return low <= value && value <= high; }

bool all_different(std::vector<std::int64_t> ids) {
    std::ranges::sort(ids);
    return std::ranges::adjacent_find(ids) == ids.end();
}

struct Rule {
    std::string_view refusal;
    bool (*holds)(const Preferences&);
};

// Every bound of the record, in its order; the first rule a record breaks is the text the user sees.
constexpr Rule kRules[] = {
    {msg::kDayBoundary, [](const Preferences& p) { return is_time_of_day(p.day_boundary); }},
    {msg::kDailyTarget, [](const Preferences& p) { return within(p.daily_target_minutes, 0, 24 * 60); }},
    {msg::kWeeklyTarget, [](const Preferences& p) { return within(p.weekly_target_minutes, 0, 7 * 24 * 60); }},
    {msg::kWeekStart, [](const Preferences& p) { return within(p.week_start, 1, 7); }},
    {msg::kExcludedTooMany, [](const Preferences& p) { return p.excluded_work_category_ids.size() <= kMaxExcluded; }},
    {msg::kExcludedId,
     [](const Preferences& p) { return std::ranges::all_of(p.excluded_work_category_ids, [](auto id) { return id > 0; }); }},
    {msg::kExcludedTwice, [](const Preferences& p) { return all_different(p.excluded_work_category_ids); }},
    {msg::kForgottenClockOut, [](const Preferences& p) { return within(p.forgotten_clock_out_hours, 1, 72); }},
    {msg::kReminderTime, [](const Preferences& p) { return is_time_of_day(p.reminder_time); }},
    {msg::kReminderAfter, [](const Preferences& p) { return within(p.reminder_after_hours, 1, 24); }},
    {msg::kIdleMinutes, [](const Preferences& p) { return within(p.idle_minutes, 1, 240); }},
};

// Why a file or directory cannot be used, in the words of the configuration file's failures.
std::string detail_of(const files::Problem& p) {
    if (p.err) return config::storage_error(p.err).detail;
    return fmt::format(msg::kFileError, p.reason);
}

// Beside "config.json", whose directory this finds and creates (owner-only) when missing.
std::expected<fs::path, std::string> file_path(const platform::Env& env) {
    auto config_file = config::config_path(env);
    if (!config_file) return std::unexpected(std::move(config_file.error().detail));
    return files::directory_of(*config_file) / kFileName;
}

std::expected<files::Fd, std::string> open_dir(const fs::path& file) {
    auto dir = files::open_owned_dir(files::directory_of(file), "configuration directory");
    if (!dir) return std::unexpected(detail_of(dir.error()));
    return std::move(*dir);
}

// The stored record, no value when there is no file, or why the file cannot be used.
std::expected<std::optional<Preferences>, std::string> read_file(const fs::path& path) {
    const auto dir = TRY(open_dir(path));
    auto text = files::read_regular_file_at(dir.get(), kFileName, kMaxFileSize, "preferences file");
    if (!text) return std::unexpected(detail_of(text.error()));
    if (!*text) return std::optional<Preferences>{};
    // A member named twice could mean either value: the file is not one we wrote.
    auto value = json_parse::parse(**text, {.reject_duplicates = true});
    if (!value) return std::unexpected(fmt::format(msg::kParseError, value.error()));
    auto read = json::read<Preferences>(*value);
    if (!read) return std::unexpected(fmt::format(msg::kParseError, read.error()));
    // A value out of range would reach every feature that reads the file; the whole file is set aside.
    if (auto invalid = invalid_value(*read)) return std::unexpected(std::move(*invalid));
    return std::optional<Preferences>{std::move(*read)};
}

std::expected<void, std::string> write_file(const fs::path& path, const Preferences& preferences) {
    // The rules keep every text to "HH:MM", so the record always has a JSON form.
    const std::string text = json::write(preferences).dump(2);
    const auto dir = TRY(open_dir(path));
    // Writers in this and other processes take turns, each replacing the whole file.
    auto lock = files::FileLock::take(dir.get(), kFileName);
    if (!lock) return std::unexpected(detail_of(lock.error()));
    if (auto written = files::replace_file_at(dir.get(), kFileName, text, 0600); !written)
        return std::unexpected(detail_of(written.error()));
    return {};
}

}  // namespace

Loaded load(const platform::Env& env) {
    auto path = file_path(env);
    std::expected<std::optional<Preferences>, std::string> stored =
        path ? read_file(*path) : std::unexpected(std::move(path.error()));
    if (!stored) {
        auto problem = fmt::format(msg::kUnreadable, stored.error());
        return {Preferences{}, std::move(problem), path ? path->string() : std::string(kFileName),
                std::move(stored.error())};
    }
    log::debug(T, msg::kLoadPath, path->string());
    if (!*stored) {
        log::debug(T, "{}", msg::kLoadMissing);
        return {Preferences{}, std::nullopt};
    }
    return {std::move(**stored), std::nullopt};
}

void log_problem(const Loaded& loaded) {
    if (loaded.problem) log::warn(T, msg::kLoadUnreadable, loaded.file, loaded.reason);
}

std::expected<void, std::string> save(const platform::Env& env, const Preferences& preferences) {
    if (auto invalid = invalid_value(preferences)) return std::unexpected(std::move(*invalid));
    auto path = file_path(env);
    auto written = path ? write_file(*path, preferences) : std::unexpected(std::move(path.error()));
    if (!written) return std::unexpected(fmt::format(msg::kSaveFailed, written.error()));
    log::info(T, msg::kSaveWritten, path->string());
    return {};
}

std::optional<std::string> invalid_value(const Preferences& preferences) {
    for (const auto& rule : kRules)
        if (!rule.holds(preferences)) return std::string(rule.refusal);
    return std::nullopt;
}

}  // namespace tarnwick::features::preferences
