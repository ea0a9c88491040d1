// The bounds of every preference: each member just inside and just outside its range, and the text that
// names the field.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "features/preferences/service.hpp"

namespace tarnwick::features::preferences {
namespace {

// One change to a default record and the answer expected for it. The name becomes part of the
// test's name, so it has to be unique and made of letters, digits and underscores.
struct Case {
    std::string name;
    std::function<void(Preferences&)> change;
    // None: the record is accepted.
    std::optional<std::string> refusal;
    // Makes a failure print the case's name; without it GoogleTest would have no readable form for
    // a struct that holds a function.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Bounds : public testing::TestWithParam<Case> {};

// The defaults must themselves be valid, which the first case checks; otherwise every other case
// could be refused for a reason of its own. Comparing the optionals covers both outcomes at once:
// an accepted record must give no text, a refused one exactly the text of its field.
TEST_P(Bounds, RefuseWithTheFieldsText) {
    Preferences p;
    GetParam().change(p);
    EXPECT_EQ(invalid_value(p), GetParam().refusal);
}

const std::string kDay = "日付の区切りは00:00から23:59の時刻で入力してください";
// The text speaks of hours while the field counts minutes: 24 hours are 1440 and, for the week,
// 168 hours are 10080.
const std::string kDaily = "1日の所定労働時間は0時間から24時間の範囲で入力してください";
const std::string kWeekly = "1週間の所定労働時間は0時間から168時間の範囲で入力してください";
const std::string kWeekStart = "週の始まりは月曜日から日曜日のいずれかを選んでください";
const std::string kExcludedId = "勤務時間に含めないカテゴリーの指定が正しくありません";
const std::string kExcludedTwice = "勤務時間に含めないカテゴリーが重複しています";
const std::string kExcludedTooMany = "勤務時間に含めないカテゴリーは1000件までにしてください";
const std::string kForgotten = "打刻忘れの通知は1時間から72時間の範囲で入力してください";
const std::string kReminderTime = "リマインダーの時刻は00:00から23:59の時刻で入力してください";
const std::string kReminderAfter = "リマインダーの経過時間は1時間から24時間の範囲で入力してください";
const std::string kIdle = "離席とみなす時間は1分から240分の範囲で入力してください";

// Gives 1 to n, all positive and all different, so that the length is the only thing that can be
// wrong. Starting at 0 would trip the check on the id itself, and repeating one id the check for
// duplicates.
std::vector<std::int64_t> ids(std::size_t n) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 1; i <= n; ++i) out.push_back(static_cast<std::int64_t>(i));
    return out;
}

// The cases sit in pairs on either side of a limit, such as 1440 and 1441 minutes or 1000 and 1001
// ids, so a limit moved by one fails a test. The duplicate case, 5, 1, 5, keeps the equal ids
// apart, since a comparison of neighbours alone would miss them. Times need two digits on each
// side of the colon, which is why 5:00 is refused although it names a real time.
INSTANTIATE_TEST_SUITE_P(
    Table, Bounds,
    testing::Values(
        Case{"defaults", [](Preferences&) {}, std::nullopt},
        Case{"day_boundary_last_minute", [](Preferences& p) { p.day_boundary = "23:59"; }, std::nullopt},
        Case{"day_boundary_24", [](Preferences& p) { p.day_boundary = "24:00"; }, kDay},
        Case{"day_boundary_60_minutes", [](Preferences& p) { p.day_boundary = "05:60"; }, kDay},
        Case{"day_boundary_one_digit", [](Preferences& p) { p.day_boundary = "5:00"; }, kDay},
        Case{"day_boundary_seconds", [](Preferences& p) { p.day_boundary = "05:00:00"; }, kDay},
        Case{"day_boundary_sign", [](Preferences& p) { p.day_boundary = "-1:00"; }, kDay},
        Case{"day_boundary_empty", [](Preferences& p) { p.day_boundary = ""; }, kDay},
        Case{"daily_zero", [](Preferences& p) { p.daily_target_minutes = 0; }, std::nullopt},
        Case{"daily_24h", [](Preferences& p) { p.daily_target_minutes = 1440; }, std::nullopt},
        Case{"daily_over_24h", [](Preferences& p) { p.daily_target_minutes = 1441; }, kDaily},
        Case{"daily_negative", [](Preferences& p) { p.daily_target_minutes = -1; }, kDaily},
        Case{"weekly_168h", [](Preferences& p) { p.weekly_target_minutes = 10080; }, std::nullopt},
        Case{"weekly_over_168h", [](Preferences& p) { p.weekly_target_minutes = 10081; }, kWeekly},
        Case{"weekly_negative", [](Preferences& p) { p.weekly_target_minutes = -1; }, kWeekly},
        Case{"week_start_sunday", [](Preferences& p) { p.week_start = 7; }, std::nullopt},
        Case{"week_start_zero", [](Preferences& p) { p.week_start = 0; }, kWeekStart},
        Case{"week_start_eight", [](Preferences& p) { p.week_start = 8; }, kWeekStart},
        Case{"excluded_some", [](Preferences& p) { p.excluded_work_category_ids = {3, 1, 2}; }, std::nullopt},
        Case{"excluded_zero", [](Preferences& p) { p.excluded_work_category_ids = {1, 0}; }, kExcludedId},
        Case{"excluded_negative", [](Preferences& p) { p.excluded_work_category_ids = {-4}; }, kExcludedId},
        Case{"excluded_twice_apart", [](Preferences& p) { p.excluded_work_category_ids = {5, 1, 5}; }, kExcludedTwice},
        Case{"excluded_1000", [](Preferences& p) { p.excluded_work_category_ids = ids(1000); }, std::nullopt},
        Case{"excluded_1001", [](Preferences& p) { p.excluded_work_category_ids = ids(1001); }, kExcludedTooMany},
        Case{"forgotten_1h", [](Preferences& p) { p.forgotten_clock_out_hours = 1; }, std::nullopt},
        Case{"forgotten_72h", [](Preferences& p) { p.forgotten_clock_out_hours = 72; }, std::nullopt},
        Case{"forgotten_zero", [](Preferences& p) { p.forgotten_clock_out_hours = 0; }, kForgotten},
        Case{"forgotten_73h", [](Preferences& p) { p.forgotten_clock_out_hours = 73; }, kForgotten},
        Case{"reminder_midnight", [](Preferences& p) { p.reminder_time = "00:00"; }, std::nullopt},
        Case{"reminder_time_letters", [](Preferences& p) { p.reminder_time = "ab:cd"; }, kReminderTime},
        Case{"reminder_after_24h", [](Preferences& p) { p.reminder_after_hours = 24; }, std::nullopt},
        Case{"reminder_after_zero", [](Preferences& p) { p.reminder_after_hours = 0; }, kReminderAfter},
        Case{"reminder_after_25h", [](Preferences& p) { p.reminder_after_hours = 25; }, kReminderAfter},
        Case{"idle_1_minute", [](Preferences& p) { p.idle_minutes = 1; }, std::nullopt},
        Case{"idle_240_minutes", [](Preferences& p) { p.idle_minutes = 240; }, std::nullopt},
        Case{"idle_zero", [](Preferences& p) { p.idle_minutes = 0; }, kIdle},
        Case{"idle_241_minutes", [](Preferences& p) { p.idle_minutes = 241; }, kIdle},
        // A value out of range is refused even while its feature is switched off: it is stored all the same.
        Case{"reminders_off_still_checked",
             [](Preferences& p) {
                 // The switch is off and the hours are still below the minimum of 1, so the
                 // refusal must not depend on the switch.
                 p.reminders_enabled = false;
                 p.reminder_after_hours = 0;
             },
             kReminderAfter},
        // Several at once: the first in the record's order is named.
        Case{"first_in_order_named",
             [](Preferences& p) {
                 // The idle time is set first but the week start is named. What decides is the
                 // fixed order of the checks, not the order in which the members were changed, so
                 // reordering the checks changes which text the user sees.
                 p.idle_minutes = 0;
                 p.week_start = 9;
             },
             kWeekStart}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick::features::preferences
