#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "json/reader.h"

namespace kestrel {
namespace {

struct SyntaxCase {
    std::string text;
    std::string error;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.text.substr(0, 40); }

class JsonSyntaxError : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(JsonSyntaxError, NamesMessageLineAndColumn) {
    Result<Json> parsed = parse_json(GetParam().text);
    ASSERT_FALSE(parsed.ok()) << GetParam().text;
    EXPECT_EQ(parsed.error().text, GetParam().error) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, JsonSyntaxError,
    ::testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"  \n", "EOF while parsing a value at line 2 column 0"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"[1", "EOF while parsing a list at line 1 column 2"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        SyntaxCase{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"\"\\", "EOF while parsing a string at line 1 column 2"},
        SyntaxCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"nul", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"nulx", "expected ident at line 1 column 4"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"fals3", "expected ident at line 1 column 5"},
        SyntaxCase{"]", "expected value at line 1 column 1"},
        SyntaxCase{"[,1]", "expected value at line 1 column 2"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-a", "invalid number at line 1 column 2"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.x", "invalid number at line 1 column 3"},
        SyntaxCase{"1e", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1e+x", "invalid number at line 1 column 4"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        SyntaxCase{"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{,}", "key must be a string at line 1 column 2"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 7"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"{} x", "trailing characters at line 1 column 4"},
        SyntaxCase{"1 2", "trailing characters at line 1 column 3"},
        SyntaxCase{std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        SyntaxCase{"{\n  \"a\": [\n    1,\n    2\n  ]\n  \"b\"\n}", "expected `,` or `}` at line 6 column 3"},
        // Columns count bytes, so a Hangul syllable before the fault counts three.
        SyntaxCase{"[\"\xEA\xB0\x80\" x]", "expected `,` or `]` at line 1 column 8"}));

TEST(JsonReader, RefusesInvalidUtf8) {
    for (std::string bad : {std::string("\xFF"), std::string("\"\xC0\xAF\""),
                            std::string("\"\xED\xA0\x80\""), std::string("\xE0\x80")}) {
        Result<Json> parsed = parse_json(bad);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text, "stream did not contain valid UTF-8");
    }
}

TEST(JsonReader, NestsUpTo127Levels) {
    std::string text = std::string(127, '[') + std::string(127, ']');
    Result<Json> parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    // Deep nesting of objects counts the same way.
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    EXPECT_EQ(parse_json(objects).error().text, "recursion limit exceeded at line 1 column 636");
}

TEST(JsonReader, NumberTypesFollowTheLiteral) {
    struct Case {
        const char* text;
        Json::value_t type;
    };
    for (const Case& c : {
             Case{"0", Json::value_t::number_unsigned},
             Case{"18446744073709551615", Json::value_t::number_unsigned},
             Case{"18446744073709551616", Json::value_t::number_float},
             Case{"-1", Json::value_t::number_integer},
             Case{"-9223372036854775808", Json::value_t::number_integer},
             Case{"-9223372036854775809", Json::value_t::number_float},
             Case{"-0", Json::value_t::number_float},
             Case{"3.0", Json::value_t::number_float},
             Case{"1e2", Json::value_t::number_float},
             Case{"1E-2", Json::value_t::number_float},
         }) {
        Result<Json> parsed = parse_json(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.value().type(), c.type) << c.text;
    }
    EXPECT_EQ(parse_json("18446744073709551615").value().get<std::uint64_t>(),
              18446744073709551615ull);
    EXPECT_DOUBLE_EQ(parse_json("-12.5e-1").value().get<double>(), -1.25);
    EXPECT_EQ(parse_json("1e-999999999999").value().get<double>(), 0.0);
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
    Result<Json> parsed =
        parse_json(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\uac00\ud83d\ude00)" "\xEA\xB0\x80\"");
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    EXPECT_EQ(parsed.value().get<std::string>(),
              "a\"\\/\b\f\n\r\tA\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80\xEA\xB0\x80");
}

TEST(JsonReader, ObjectsKeepOrderAndTheLaterDuplicateWins) {
    Result<Json> parsed = parse_json(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().dump(), R"({"b":3,"a":2})");

    // Past the size where members are indexed by name, the same rules hold.
    std::string text = "{";
    for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k5\":\"again\"}";
    Result<Json> big = parse_json(text);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.value().size(), 100u);
    EXPECT_EQ(big.value()["k5"], "again");
    EXPECT_EQ(big.value().begin().key(), "k0");
}

}  // namespace
}  // namespace kestrel
