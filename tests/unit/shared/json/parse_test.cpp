#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared/json/parse.hpp"

namespace tarnwick::json_parse {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonParse, NestingUpToTheLimitParsesAndOneMoreLevelIsRefused) {
    EXPECT_TRUE(parse(nested(64)).has_value());
    EXPECT_EQ(parse(nested(65)).error(), "nesting deeper than 64 levels");
    EXPECT_TRUE(parse(nested(512), {.max_depth = kPeerMaxDepth}).has_value());
    EXPECT_EQ(parse(nested(513), {.max_depth = kPeerMaxDepth}).error(), "nesting deeper than 512 levels");
}

// The value a hostile peer sends: far deeper than any stack could copy or dump.
TEST(JsonParse, HundredThousandLevelsAreRefusedWithoutTouchingTheStack) {
    EXPECT_EQ(parse(nested(100000)).error(), "nesting deeper than 64 levels");
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(100000, '}');
    EXPECT_EQ(parse(objects).error(), "nesting deeper than 64 levels");
}

TEST(JsonParse, BracketsInsideStringsDoNotCount) {
    auto v = parse("{\"a\":\"" + nested(1000) + "\"}");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ((*v)["a"].get<std::string>().size(), 2000u);
}

TEST(JsonParse, DuplicatesAreRefusedOnlyWhenAsked) {
    EXPECT_EQ(parse(R"({"a":1,"b":{"a":2,"a":3}})", {.reject_duplicates = true}).error(), "duplicate field `a`");
    // A name written with an escape is the same name.
    EXPECT_EQ(parse(R"({"a":1,"\u0061":2})", {.reject_duplicates = true}).error(), "duplicate field `a`");
    // Otherwise the member keeps its first place and takes the last value; the first repeated name is noted.
    std::optional<std::string> first;
    EXPECT_EQ(parse(R"({"a":[1],"b":{"c":1,"c":{}},"a":[2,{"d":null}]})", {.first_duplicate = &first})->dump(),
              R"({"a":[2,{"d":null}],"b":{"c":{}}})");
    EXPECT_EQ(first, "c");
    // A repeat in a later record of a list of records of one shape.
    EXPECT_EQ(parse(R"({"records":[{"id":1,"memo":""},{"id":2,"memo":"","id":3}]})", {.reject_duplicates = true}).error(),
              "duplicate field `id`");
}

TEST(JsonParse, BuildsTheSameValueAsTheLibrary) {
    for (const char* text : {"null", "true", "-12", "18446744073709551615", "1.5e3", R"("\u00e9\n")", "[]", "{}",
                             R"([[], {}, [1, [2, [3]]], {"a": {"b": [true, false, null]}}])",
                             R"({"name": "仕事", "n": -1, "big": 9007199254740993, "x": 0.1,)"
                             R"( "list": [{"id": 1}, {"id": 2}]})",
                             // Objects of a list sized from the one before them: more, fewer, other members.
                             R"([{"a": 1, "b": 2, "c": 3}, {"a": 1}, {"x": {"y": 1, "z": 2}, "w": [{"p": 1}, {"q": 2, "r": 3}]}, {}])"}) {
        auto ours = parse(text);
        ASSERT_TRUE(ours) << text << ": " << ours.error();
        EXPECT_EQ(ours->dump(), Json::parse(text).dump()) << text;
    }
}

TEST(JsonParse, ErrorsDoNotQuoteTheInput) {
    auto e = parse("{\"token\":\"secret-value\" oops}").error();
    EXPECT_EQ(e.find("secret-value"), std::string::npos) << e;
    EXPECT_NE(e.find("parse error"), std::string::npos) << e;
}

}  // namespace
}  // namespace tarnwick::json_parse
