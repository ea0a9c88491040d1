/*
 * Checks two things that rest on the same `describe` functions: the conversion of a command's raw
 * JSON arguments into a struct, and the TypeScript command list for the UI. The table sends JSON
 * through read_args and writes the struct back, so each row compares one string, either the
 * resulting JSON or the error text. The last test registers three commands in a Registry and
 * searches the generated list; it never runs their handlers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "bridge/registry.hpp"
#include "bridge/typescript.hpp"

namespace tarnwick::bridge {
namespace {

// Argument structs of every kind the bridge converts, each described as commands describe theirs.
struct RecordArgs {
    std::string action;
    std::int64_t category_id = 0;
    std::optional<std::string> memo;
    std::optional<double> value;
};
// The json::Of tag lets argument-dependent lookup find this overload, so it must stay in the
// struct's namespace. The key given here, not the member's name, is what callers send and errors
// quote: `categoryId`, not `category_id`. Order counts too: when no key is present at all, the
// first field described, `action`, is the one reported.
constexpr auto describe(json::Of<RecordArgs>) {
    using R = RecordArgs;
    return json::record<R>("RecordArgs", json::Absent::left_out, json::field("action", &R::action),
                           json::field("categoryId", &R::category_id), json::field("memo", &R::memo),
                           json::field("value", &R::value));
}

struct I32Args {
    std::int32_t n = 0;
};
// The type named in an error and its range follow the member's C++ type: `i32` here, `i64` for
// I64Args.
constexpr auto describe(json::Of<I32Args>) {
    return json::record<I32Args>("I32Args", json::Absent::left_out, json::field("n", &I32Args::n));
}

struct I64Args {
    std::int64_t n = 0;
};
constexpr auto describe(json::Of<I64Args>) {
    return json::record<I64Args>("I64Args", json::Absent::left_out, json::field("n", &I64Args::n));
}

struct StatusArgs {
    // Being optional excuses an absent value, not a bad one: -1 is still refused as outside u16.
    std::optional<std::uint16_t> s;
};
constexpr auto describe(json::Of<StatusArgs>) {
    return json::record<StatusArgs>("StatusArgs", json::Absent::left_out, json::field("s", &StatusArgs::s));
}

struct Box {
    std::string name;
};
constexpr auto describe(json::Of<Box>) { return json::record<Box>("Box", json::Absent::left_out, json::field("name", &Box::name)); }

struct BoxArgs {
    Box config;
};
// A mistake inside the nested Box is reported under the outer key with the inner one appended: a
// number for the name gives an error about `config` that ends in "(field `name`)".
constexpr auto describe(json::Of<BoxArgs>) {
    return json::record<BoxArgs>("BoxArgs", json::Absent::left_out, json::field("config", &BoxArgs::config));
}

struct FlagArgs {
    bool b = false;
};
constexpr auto describe(json::Of<FlagArgs>) {
    return json::record<FlagArgs>("FlagArgs", json::Absent::left_out, json::field("b", &FlagArgs::b));
}

// The arguments of command "cmd" converted into A and written back as JSON, or the full error text.
template <typename A>
std::string converted(const Json& raw) {
    auto got = read_args<A>("cmd", raw);
    // Both outcomes become text, so a row that expects JSON shows the full error when the
    // conversion is refused.
    return got ? json::write(*got).dump() : got.error();
}

struct ConvertCase {
    std::string name;
    // A plain function pointer hides the struct type, which lets one table mix rows for
    // RecordArgs, I32Args, BoxArgs and the rest.
    std::string (*convert)(const Json& raw);
    Json raw;
    std::string expected;  // converted arguments as JSON, or the full error text
    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }
};

class ConvertArgs : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertArgs, ConvertsOrExplains) {
    const auto& c = GetParam();
    EXPECT_EQ(c.convert(c.raw), c.expected);
}

const auto kRecord = converted<RecordArgs>;

// A value of the wrong kind reads "invalid type", a number out of range "invalid value". For i32,
// 2147483647 passes and 2147483648 is refused; 18446744073709551615 is quoted in full, not wrapped
// to -1. An integer 3 becomes 3.0 for a double member, but 1.5 is not cut to an integer and 0 is
// not read as false. The unknown key `extra` is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertArgs,
    testing::Values(
        ConvertCase{"missing_key", kRecord, {{"action", "in"}},
                    "invalid args `categoryId` for command `cmd`: command cmd missing required key categoryId"},
        ConvertCase{"required_null", kRecord, {{"action", "in"}, {"categoryId", nullptr}},
                    "invalid args `categoryId` for command `cmd`: invalid type: null, expected i64"},
        ConvertCase{"string_for_integer", kRecord, {{"action", "in"}, {"categoryId", "7"}},
                    "invalid args `categoryId` for command `cmd`: invalid type: string \"7\", expected i64"},
        ConvertCase{"float_for_integer", kRecord, {{"action", "in"}, {"categoryId", 1.5}},
                    "invalid args `categoryId` for command `cmd`: invalid type: floating point `1.5`, expected i64"},
        ConvertCase{"integer_for_string", kRecord, {{"action", 3}, {"categoryId", 1}},
                    "invalid args `action` for command `cmd`: invalid type: integer `3`, expected a string"},
        ConvertCase{"optionals_absent_or_null_dropped", kRecord,
                    {{"action", "in"}, {"categoryId", 1}, {"memo", nullptr}, {"extra", true}},
                    R"({"action":"in","categoryId":1})"},
        ConvertCase{"integer_accepted_as_number", kRecord, {{"action", "log"}, {"categoryId", 2}, {"value", 3}},
                    R"({"action":"log","categoryId":2,"value":3.0})"},
        ConvertCase{"args_not_an_object", kRecord, Json::array(),
                    "invalid args `action` for command `cmd`: command cmd missing required key action"},
        ConvertCase{"i32_upper_bound", converted<I32Args>, {{"n", 2147483647}}, R"({"n":2147483647})"},
        ConvertCase{"i32_overflow", converted<I32Args>, {{"n", 2147483648LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `2147483648`, expected i32"},
        ConvertCase{"i32_underflow", converted<I32Args>, {{"n", -2147483649LL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `-2147483649`, expected i32"},
        ConvertCase{"u64_beyond_i64", converted<I64Args>, {{"n", 18446744073709551615ULL}},
                    "invalid args `n` for command `cmd`: invalid value: integer `18446744073709551615`, expected i64"},
        ConvertCase{"u16_negative", converted<StatusArgs>, {{"s", -1}},
                    "invalid args `s` for command `cmd`: invalid value: integer `-1`, expected u16"},
        ConvertCase{"object_wanted", converted<BoxArgs>, {{"config", "x"}},
                    "invalid args `config` for command `cmd`: invalid type: string \"x\", expected a map"},
        ConvertCase{"record_read_strictly", converted<BoxArgs>, {{"config", {{"name", 1}}}},
                    "invalid args `config` for command `cmd`: invalid type: integer `1`, expected a string (field `name`)"},
        ConvertCase{"bool_wanted", converted<FlagArgs>, {{"b", 0}},
                    "invalid args `b` for command `cmd`: invalid type: integer `0`, expected a boolean"}),
    [](const auto& p) { return p.param.name; });

// The command list the UI type-checks against follows the same descriptions as the conversion.
struct Shown {
    std::optional<std::string> color;
    std::vector<Box> boxes;
};
// Unlike the argument structs this one uses Absent::null, and the expected interface has `color:
// string | null` without the `?` that `memo` gets.
constexpr auto describe(json::Of<Shown>) {
    return json::record<Shown>("Shown", json::Absent::null, json::field("color", &Shown::color),
                               json::field("boxes", &Shown::boxes));
}

TEST(CommandList, TypesFollowTheDescriptions) {
    Registry registry;
    // Only the handler signatures matter here: an optional result adds `| null`, nullptr_t gives
    // `null`, and NoArgs gives `Record<string, never>`.
    registry.add(command("show", [](const RecordArgs&, platform::Context&) -> Answer<std::optional<Shown>> { return Shown{}; }));
    registry.add(command("none", [](const NoArgs&, platform::Context&) -> Answer<std::nullptr_t> { return nullptr; }));
    registry.add(command("box", [](const BoxArgs&, platform::Context&) -> Answer<bool> { return true; }));
    const auto list = typescript::command_list(registry);
    // Each part is searched for on its own, so the order of the commands is not checked. The first
    // part does fix an order: Box comes directly before Shown, which uses it. As an argument, the
    // same Box appears as `Record<string, unknown>` instead of its interface.
    for (auto part : {"\nexport interface Box {\n  name: string;\n}\n\nexport interface Shown {\n  color: string | null;\n"
                      "  boxes: Box[];\n}\n",
                      "  show: { args: { action: string; categoryId: number; memo?: string | null; value?: number | null; }; "
                      "result: Shown | null };\n",
                      "  none: { args: Record<string, never>; result: null };\n",
                      "  box: { args: { config: Record<string, unknown>; }; result: boolean };\n"})
        EXPECT_NE(list.find(part), std::string::npos) << part << "\nin\n" << list;
}

}  // namespace
}  // namespace tarnwick::bridge
