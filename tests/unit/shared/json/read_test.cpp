/*
 * Reads JSON text into C++ records and writes records back, comparing values, error texts and
 * output. Each record type has a describe function whose table names its members and sets how
 * absent ones are written; read and write both work from that table. Text passes through
 * parse_strict first and then through read, and the helper functions turn either failure into a
 * prefixed string, so a table row shows which stage refused the input. The write tests start from
 * C++ values and check the dumped text.
 */
#include <gtest/gtest.h>

#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::json {
namespace {

// Answers are read as the API client reads them: repeated members refused here, nesting bounded.
std::expected<Json, std::string> parse_strict(std::string_view text) {
    // Repeated names have to be caught while parsing: the finished value holds one member per
    // name, so read could no longer tell that there had been two.
    return json_parse::parse(text, {.max_depth = json_parse::kPeerMaxDepth, .reject_duplicates = true});
}

struct Item {
    std::int64_t id = 0;
    std::optional<std::string> note;
};
// The order of the fields here is the order in which write emits them. With left_out, an empty
// note disappears from the output: an Item with id 7 and no note gives {"id":7}.
constexpr auto describe(Of<Item>) {
    return record<Item>("Item", Absent::left_out, field("id", &Item::id), field("note", &Item::note));
}

struct Box {
    bool ok = false;
    std::string name;
    std::optional<double> value;
    std::optional<std::vector<Item>> items;
};
// In contrast to Item, empty optional members are written as null. When reading, the member types
// decide what may be missing: value and items are optional and may be absent or null, while ok and
// name are required.
constexpr auto describe(Of<Box>) {
    return record<Box>("Box", Absent::null, field("ok", &Box::ok), field("name", &Box::name), field("value", &Box::value),
                       field("items", &Box::items));
}

// The prefix tells a syntax or duplicate error from a type error. On success the text shows which
// optional members arrived; std::to_string prints six decimals, so the integer 3 read into the
// double appears as 3.000000.
std::string outcome(std::string_view text) {
    auto parsed = parse_strict(text);
    if (!parsed) return "parse: " + parsed.error();
    auto box = read<Box>(*parsed);
    if (!box) return "read: " + box.error();
    std::string s = box->name + (box->value ? " value=" + std::to_string(*box->value) : "");
    if (box->items) s += " items=" + std::to_string(box->items->size());
    return s;
}

struct Case {
    std::string name;
    std::string text;
    std::string expected;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class StrictRead : public testing::TestWithParam<Case> {};

TEST_P(StrictRead, ReadsOrExplains) { EXPECT_EQ(outcome(GetParam().text), GetParam().expected); }

// Errors name the innermost member, so a bad id inside items is reported as field `id` without its
// position in the list. One bad element fails the whole read, and no partial list is returned. The
// same id in two sibling objects is not a duplicate, since names are compared within one object.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictRead,
    testing::Values(
        Case{"minimal", R"({"ok":true,"name":"a"})", "a"},
        Case{"unknown_members_ignored", R"({"ok":true,"name":"a","extra":[1,{"x":null}]})", "a"},
        Case{"optional_null_is_absent", R"({"ok":true,"name":"a","value":null,"items":null})", "a"},
        Case{"integer_for_number", R"({"ok":true,"name":"a","value":3})", "a value=3.000000"},
        Case{"list_kept", R"({"ok":true,"name":"a","items":[{"id":1},{"id":2,"note":null}]})", "a items=2"},
        Case{"empty_list_kept", R"({"ok":true,"name":"a","items":[]})", "a items=0"},
        Case{"same_name_in_sibling_objects", R"({"ok":true,"name":"a","items":[{"id":1},{"id":1}]})", "a items=2"},
        Case{"missing_required", R"({"ok":true})", "read: missing field `name`"},
        Case{"required_null", R"({"ok":null,"name":"a"})", "read: invalid type: null, expected a boolean (field `ok`)"},
        Case{"wrong_type", R"({"ok":true,"name":7})", "read: invalid type: integer `7`, expected a string (field `name`)"},
        Case{"float_for_integer", R"({"ok":true,"name":"a","items":[{"id":1.5}]})",
             "read: invalid type: floating point `1.5`, expected i64 (field `id`)"},
        Case{"one_bad_element_spoils_all", R"({"ok":true,"name":"a","items":[{"id":1},{"note":"x"}]})",
             "read: missing field `id`"},
        Case{"not_an_object", R"([1,2])", "read: invalid type: sequence, expected struct Box"},
        Case{"element_not_an_object_names_the_member", R"({"ok":true,"name":"a","items":[5]})",
             "read: invalid type: integer `5`, expected struct items"},
        Case{"list_not_a_sequence", R"({"ok":true,"name":"a","items":"x"})",
             "read: invalid type: string \"x\", expected a sequence (field `items`)"},
        Case{"integer_beyond_i64", R"({"ok":true,"name":"a","items":[{"id":18446744073709551615}]})",
             "read: invalid type: integer `18446744073709551615`, expected i64 (field `id`)"},
        Case{"duplicate_member", R"({"ok":true,"name":"a","ok":false})", "parse: duplicate field `ok`"},
        Case{"duplicate_in_nested_object", R"({"ok":true,"name":"a","items":[{"id":1,"id":2}]})",
             "parse: duplicate field `id`"}),
    [](const auto& p) { return p.param.name; });

// A record whose members have defaults of their own: a file written before a member existed leaves it out.
struct Settings {
    std::string id;
    // The initializers in this struct are the defaults themselves. The table below only marks
    // which members may fall back to them.
    std::int64_t limit = 10;
    std::vector<std::int64_t> skipped = {4};
    bool loud = true;
};
constexpr auto describe(Of<Settings>) {
    using enum Presence;
    // A defaulted member may be left out, but it is not optional: an explicit null is refused just
    // as a string would be. The id has no such mark and stays required.
    return record<Settings>("Settings", Absent::null, field("id", &Settings::id), field("limit", &Settings::limit, defaulted),
                            field("skipped", &Settings::skipped, defaulted), field("loud", &Settings::loud, defaulted));
}

// Writing the record back makes members that were absent from the input visible, so the expected
// text shows which defaults were applied.
std::string settings(std::string_view text) {
    auto parsed = parse_strict(text);
    if (!parsed) return "parse: " + parsed.error();
    auto s = read<Settings>(*parsed);
    if (!s) return "read: " + s.error();
    return write(*s).dump();
}

// An absent defaulted member keeps the struct's value; a present one is read as strictly as any other, and a
// member without the rule is still required beside them.
TEST(DefaultedMembers, AbsentKeepsTheDefaultPresentIsStrict) {
    // An empty list counts as present: "skipped":[] replaces the default {4} and does not bring it
    // back.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"id":"a"})", R"({"id":"a","limit":10,"skipped":[4],"loud":true})"},
        {R"({"id":"a","limit":3,"skipped":[],"loud":false})", R"({"id":"a","limit":3,"skipped":[],"loud":false})"},
        {R"({"id":"a","loud":false})", R"({"id":"a","limit":10,"skipped":[4],"loud":false})"},
        {R"({"limit":3})", "read: missing field `id`"},
        {R"({"id":"a","limit":"3"})", "read: invalid type: string \"3\", expected i64 (field `limit`)"},
        {R"({"id":"a","limit":null})", "read: invalid type: null, expected i64 (field `limit`)"},
        {R"({"id":"a","skipped":[1,"x"]})", "read: invalid type: string \"x\", expected i64 (field `skipped`)"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(settings(text), expected) << text;
}

enum class Kind { plain, carrying };
// The extra true marks a name that carries text. In a Tagged member such a kind is written as an
// object, {"Carrying":"why"}, while the other kind is written as a bare string.
constexpr auto describe(Of<Kind>) { return names<Kind>("Kind", {{Kind::plain, "Plain"}, {Kind::carrying, "Carrying", true}}); }

// The same enum appears in both forms: kind holds a value together with its text, other holds the
// bare value and is written as just the name, even for carrying.
struct Event {
    Tagged<Kind> kind;
    std::optional<Kind> other;
};
constexpr auto describe(Of<Event>) {
    return record<Event>("Event", Absent::left_out, field("kind", &Event::kind), field("other", &Event::other));
}

// Each record writes its absent optional members by its own rule, its members in its table's order.
TEST(Write, EachRecordByItsOwnRule) {
    EXPECT_EQ(write(Item{7, std::nullopt}).dump(), R"({"id":7})");
    EXPECT_EQ(write(Box{true, "a", std::nullopt, std::nullopt}).dump(), R"({"ok":true,"name":"a","value":null,"items":null})");
    // The member is a double, so the integer 2 given here is dumped as 2.0. The nested Item
    // follows its own table inside the Box.
    EXPECT_EQ(write(Box{false, "b", 2, std::vector<Item>{{1, "n"}}}).dump(),
              R"({"ok":false,"name":"b","value":2.0,"items":[{"id":1,"note":"n"}]})");
    // The text given with a plain kind is dropped on writing.
    EXPECT_EQ(write(Event{{Kind::plain, "ignored"}, Kind::carrying}).dump(), R"({"kind":"Plain","other":"Carrying"})");
    EXPECT_EQ(write(Event{{Kind::carrying, "why"}, std::nullopt}).dump(), R"({"kind":{"Carrying":"why"}})");
    // There is no surrounding record whose rule could leave the value out, so an empty optional at
    // the top becomes null, although Item itself uses left_out.
    EXPECT_EQ(write(std::optional<Item>{}).dump(), "null");
}

// The instantiated table runs under the name Table/StrictRead, so this plain test forms a separate
// suite despite the shared name.
TEST(StrictRead, SyntaxErrorsAndEmptyBodiesAreParseErrors) {
    for (auto text : {"", "{", "not json", "{\"a\":1} trailing"}) EXPECT_FALSE(parse_strict(text)) << text;
}

}  // namespace
}  // namespace tarnwick::json
