#include "features/reminders/ledger.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "features/config/service.hpp"
#include "features/reminders/messages.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"
#include "shared/json/fields.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::reminders {

namespace fs = std::filesystem;
namespace files = platform::owner_files;
namespace msg = messages;
using std::chrono::local_days;

namespace {

constexpr const char* kFileName = "reminders.json";
// A day's entries of every account signed in on this machine: a few dozen in use. The bound keeps a
// damaged or foreign file from being read whole; a write that would pass it is refused rather than leaving a
// file that the next start could not read.
constexpr off_t kMaxFileSize = 256 << 10;

struct Entry {
    std::string user_id;
    std::int64_t category_id = 0;
    auto operator<=>(const Entry&) const = default;
};
constexpr auto describe(json::Of<Entry>) {
    return json::record<Entry>("ReminderLedgerEntry", json::Absent::left_out,
                               json::field("user_id", &Entry::user_id),
                               json::field("category_id", &Entry::category_id));
}

struct File {
    std::string day;  // YYYY-MM-DD, local
    std::vector<Entry> reminded;
};
constexpr auto describe(json::Of<File>) {
    return json::record<File>("ReminderLedgerFile", json::Absent::left_out,
                              json::field("day", &File::day),
                              json::field("reminded", &File::reminded));
}

std::string day_text(local_days day) {
    const std::chrono::year_month_day ymd{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

std::optional<local_days> day_of(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        parts[part] = parts[part] * 10 + (text[i] - '0');
    }
    const std::chrono::year_month_day ymd{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                          std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!ymd.ok()) return std::nullopt;
    return local_days{ymd};
}

std::string detail_of(const files::Problem& p) {
    if (p.err) return config::storage_error(p.err).detail;
    return fmt::format(msg::kLedgerFileError, p.reason);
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

// Today's entries of the file in `dir`: none when it is missing or of another day, or why it cannot be used.
std::expected<std::set<Entry>, std::string> read_entries(int dir, local_days today) {
    auto text = files::read_regular_file_at(dir, kFileName, kMaxFileSize, "reminders' ledger");
    if (!text) return std::unexpected(detail_of(text.error()));
    if (!*text) return std::set<Entry>{};
    // A member named twice could mean either value: the file is not one we wrote.
    auto value = json_parse::parse(**text, {.reject_duplicates = true});
    if (!value) return std::unexpected(fmt::format(msg::kLedgerParseError, value.error()));
    auto file = json::read<File>(*value);
    if (!file) return std::unexpected(fmt::format(msg::kLedgerParseError, file.error()));
    const auto day = day_of(file->day);
    if (!day) return std::unexpected(fmt::format(msg::kLedgerBadDay, file->day));
    if (*day != today) return std::set<Entry>{};
    return std::set<Entry>(file->reminded.begin(), file->reminded.end());
}

}  // namespace

Ledgers load_ledgers(const platform::Env& env, local_days today) {
    Ledgers ledgers;
    auto path = file_path(env);
    auto entries = [&]() -> std::expected<std::set<Entry>, std::string> {
        if (!path) return std::unexpected(path.error());
        const auto dir = TRY(open_dir(*path));
        return read_entries(dir.get(), today);
    }();
    if (!entries) {
        log::warn(msg::kLedgerTarget, msg::kLedgerUnreadable, path ? path->string() : std::string(kFileName),
                  entries.error());
        return ledgers;
    }
    for (const auto& e : *entries) ledgers[e.user_id].mark(e.category_id, today);
    return ledgers;
}

std::expected<void, std::string> save_ledgers(const platform::Env& env, const Ledgers& ledgers, local_days today) {
    auto path = file_path(env);
    auto written = [&]() -> std::expected<void, std::string> {
        if (!path) return std::unexpected(path.error());
        const auto dir = TRY(open_dir(*path));
        // Writers in this and other programs take turns, each starting from what the file holds now.
        auto lock = files::FileLock::take(dir.get(), kFileName);
        if (!lock) return std::unexpected(detail_of(lock.error()));
        // One that cannot be read was warned of at start; what it held is lost either way, so it is replaced.
        std::set<Entry> entries = read_entries(dir.get(), today).value_or(std::set<Entry>{});
        for (const auto& [user, ledger] : ledgers)
            for (const auto id : ledger.reminded_on(today)) entries.insert({user, id});
        const File file{day_text(today), {entries.begin(), entries.end()}};
        // Ids come from parsed JSON, so they are text; a byte that is not is replaced rather than thrown over.
        const std::string text = json::write(file).dump(-1, ' ', false, Json::error_handler_t::replace);
        if (std::cmp_greater(text.size(), kMaxFileSize))
            return std::unexpected(fmt::format(msg::kLedgerTooLarge, text.size()));
        if (auto replaced = files::replace_file_at(dir.get(), kFileName, text, 0600); !replaced)
            return std::unexpected(detail_of(replaced.error()));
        return {};
    }();
    if (!written) return std::unexpected(fmt::format(msg::kLedgerNotWritten, path ? path->string() : std::string(kFileName), written.error()));
    log::debug(msg::kLedgerTarget, msg::kLedgerWritten, path->string());
    return {};
}

}  // namespace tarnwick::features::reminders
