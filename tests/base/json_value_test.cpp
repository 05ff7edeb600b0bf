/*
 * Pins down the JSON reader and writer, the ordered object type and the conversion to and from
 * StoredValue. Most tests run a table of inputs through parsed(), which reports a failed parse
 * itself, and compare the value or its written form. The reader is more lenient than the standard
 * with numbers and broken text, while its errors have fixed messages and byte offsets. Equality
 * ignores key order and treats canonically equivalent Unicode strings as equal, so tests that care
 * about order or spelling compare keys or serialized text instead.
 */
#include "base/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarn {

// GoogleTest finds this through the namespace of JSONValue, so it has to stay outside the unnamed
// namespace below. It makes failed comparisons print JSON.
void PrintTo(const JSONValue& value, std::ostream* os) {
    *os << value.serialized();
}

namespace {

// A failed parse is recorded but does not stop the test; the caller goes on with a null value.
// error() is read only when the check fails.
JSONValue parsed(std::string_view text) {
    auto result = JSONValue::parse(text);
    EXPECT_TRUE(result.ok()) << text << ": " << result.error().description();
    return result.ok() ? result.value() : JSONValue();
}

// nested(3) is "[[[]]]": depth arrays, the innermost one empty.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

struct ErrorCase {
    std::string input;
    std::string message;
    size_t offset;
};

TEST(JSONValueTest, ReportsTheFirstErrorWithItsByteOffset) {
    // At most 256 levels may be open. In nested(257) the bracket that goes too far is at offset
    // 256. In the next case the object uses one level and its first five bytes, so the 256th
    // bracket is already one too many, at 5 + 255 = 260.
    const ErrorCase cases[] = {
        {"", "unexpected end", 0},
        {"   ", "unexpected end", 3},
        {"[1", "unexpected end", 2},
        {"[", "unexpected end", 1},
        {"{\"a\":1", "unexpected end", 6},
        {nested(257), "nested too deeply", 256},
        {"{\"a\":" + nested(256) + "}", "nested too deeply", 260},
        {"{1:2}", "expected a key", 1},
        {"{\"a\":1,}", "expected a key", 7},
        {"{\"a\":1, ", "expected a key", 8},
        {"{ ", "expected a key", 2},
        {"{\"a\" 1}", "expected :", 5},
        {"{\"a\"", "expected :", 4},
        {"{\"a\":1 \"b\":2}", "expected , or }", 7},
        {"[1 2]", "expected , or ]", 3},
        {"[1}", "expected , or ]", 2},
        {"\"abc", "unterminated string", 4},
        {"\"ab\\", "unterminated string", 4},
        {"[\"\\x\"]", "unknown escape", 4},
        {"\"\\u12", "bad \\u escape", 3},
        {"\"\\u12g4\"", "bad \\u escape", 3},
        {"\"\\u-001\"", "bad \\u escape", 3},
        {"\"\\ud800\\u12\"", "bad \\u escape", 9},
        {"nul", "expected null", 0},
        {"[tru]", "expected true", 1},
        {"fals", "expected false", 0},
        {"\xEF\xBB\xBF{}", "expected a value", 0},
        {"[1,]", "expected a value", 3},
        {"]", "expected a value", 0},
        {"\f1", "expected a value", 0},
        {"-", "expected a value", 1},
        {".", "expected a value", 1},
        {"1e", "expected a value", 2},
        {"[1.2.3]", "expected a value", 6},
        {"1-2", "expected a value", 3},
        {"[1] x", "unexpected text after the value", 4},
        {"truex", "unexpected text after the value", 4},
        {"1 // note", "unexpected text after the value", 2},
    };
    for (const auto& c : cases) {
        auto result = JSONValue::parse(c.input);
        ASSERT_FALSE(result.ok()) << c.input;
        EXPECT_EQ(result.error(), (JSONValue::ParseError{c.offset, c.message})) << c.input;
    }
}

TEST(JSONValueTest, AcceptsTheDeepestAllowedNesting) {
    const JSONValue value = parsed(nested(256));
    int depth = 1;
    // Steps into the first element until an empty array is reached. The outermost array counts as
    // level 1, and the pointers stay valid because value outlives the loop.
    for (const JSONValue* v = &value; !v->arrayValue()->empty(); v = &v->arrayValue()->front()) {
        ++depth;
    }
    EXPECT_EQ(depth, 256);
}

TEST(JSONValueTest, ReadsNumbersTheWayStrtodDoes) {
    // Standard JSON allows no leading plus sign, no leading zeros and no point without digits on
    // both sides; this reader takes them all.
    const std::pair<std::string, double> cases[] = {
        {"+5", 5},    {"5.", 5},       {".5", 0.5},    {"007", 7},          {"1E+3", 1000},
        {"-0", -0.0}, {"-.25", -0.25}, {"1e-2", 0.01}, {"2.5e+20", 2.5e20},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(parsed(text).numberValue(), number) << text;
    }
    // -0.0 compares equal to 0.0, so the table above cannot tell them apart and the sign bit is
    // checked separately.
    EXPECT_TRUE(std::signbit(*parsed("-0").numberValue()));
    // A number too large for a double becomes infinity and one too small becomes zero; neither is
    // a parse error.
    EXPECT_EQ(parsed("1e999").numberValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parsed("-1e-999").numberValue(), 0.0);
}

TEST(JSONValueTest, ReadsStringEscapesAndRepairsBrokenText) {
    // A valid surrogate pair joins into one character, as d83d and de00 give U+1F600, while a lone
    // half becomes U+FFFD. A sign may take one of the four digit places if the result is not
    // negative: "+0e9" is 0xe9 and "-000" is 0, but "-001" is refused in the error table. Raw
    // control characters are kept, and broken UTF-8 is replaced.
    const std::pair<std::string, std::string> cases[] = {
        {R"("\u00e9")", "\u00e9"},
        {R"("\u00C9\/\"\\\b\f\n\r\t")", "\u00c9/\"\\\b\f\n\r\t"},
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("\ud800")", "\uFFFD"},
        {R"("\ud800x")", "\uFFFDx"},
        {R"("\udc00")", "\uFFFD"},
        // The character after a broken high surrogate survives.
        {R"("\ud800\u0041")", "\uFFFDA"},
        {R"("\ud800\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\u+0e9")", "\u00e9"},
        {R"("\u-000")", std::string(1, '\0')},
        {"\"a\tb\x01\"", "a\tb\x01"},
        {"\"caf\xC3\xA9\"", "caf\u00e9"},
        {"\"a\xFF"
         "b\xE2\x82\"",
         "a\uFFFDb\uFFFD"},
    };
    for (const auto& [text, expected] : cases) {
        JSONValue value = parsed(text);
        // stringValue() gives null for other kinds, so this has to stop the test before the
        // pointer is used.
        ASSERT_NE(value.stringValue(), nullptr) << text;
        EXPECT_EQ(*value.stringValue(), expected) << text;
    }
}

TEST(JSONValueTest, WritesOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"1.0", "1"},
        {"1e2", "100"},
        {"-0", "0"},
        {"0.5", "0.5"},
        {"-1234.25", "-1234.25"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"2.5e20", "2.5e+20"},
        {"999999999999999", "999999999999999"},
        {"1e15", "1000000000000000.0"},
        {"-1e15", "-1000000000000000.0"},
        {"1e16", "1e+16"},
        {"0.1", "0.1"},
        {"1e999", "0"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1,[2,{}],\"x\"]", "[1, [2, {}], \"x\"]"},
        {"{\"a\":1,\"b\":[2,3]}", "{ \"a\": 1, \"b\": [2, 3] }"},
        {"{\"b\":1,\"a\":2}", "{ \"b\": 1, \"a\": 2 }"},
        {"{\"a\":1,\"a\":2}", "{ \"a\": 2 }"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{ \"a\": 3, \"b\": 2 }"},
        {"{\"a\":[1],\"b\":0,\"a\":{\"c\":[]}}", "{ \"a\": { \"c\": [] }, \"b\": 0 }"},
        {"{\"\\u0041\":1,\"A\":2}", "{ \"A\": 2 }"},
        {"\"\\/\"", "\"/\""},
        {"\"a\\tb\\u0001\"", "\"a\\tb\\u0001\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsed(text).serialized(), expected) << text;
    }
    // The compact form drops the spaces between tokens, but the one inside the string "d, e" has
    // to stay.
    EXPECT_EQ(parsed("{ \"a\" : [1, {\"b\": {}}], \"c\": \"d, e\" }").compactSerialized(),
              "{\"a\":[1,{\"b\":{}}],\"c\":\"d, e\"}");
    EXPECT_EQ(JSONValue(std::nan("")).serialized(), "0");
    EXPECT_EQ(JSONValue(-std::numeric_limits<double>::infinity()).serialized(), "0");
}

TEST(JSONValueTest, ShortestNumberTextReadsBackExactly) {
    // The list holds hard cases, among them the smallest positive double (5e-324) and values next
    // to the range limits. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is
    // rounded before the test even begins; what counts is that the stored double comes back bit
    // for bit.
    for (double d : {0.1, 1.0 / 3, 123456.789, 1e15 + 0.5, 9007199254740993.0, 5e-324, 1.7e308,
                     -2.2250738585072014e-308, 123e-7}) {
        std::string text = JSONValue(d).serialized();
        EXPECT_EQ(parsed(text).numberValue(), d) << text;
    }
}

TEST(JSONValueTest, QuotesOnlyWhatJSONRequires) {
    EXPECT_EQ(JSONValue::quoted("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(JSONValue::quoted("\t\n\r\b\f\x1b\x7f"), "\"\\t\\n\\r\\u0008\\u000c\\u001b\x7f\"");
    // The length is given because a plain C string would end at the zero byte.
    EXPECT_EQ(JSONValue::quoted(std::string("a\0b", 3)), R"("a\u0000b")");
    EXPECT_EQ(JSONValue::quoted("caf\u00e9 \U0001F600"), "\"caf\u00e9 \U0001F600\"");
    EXPECT_EQ(JSONValue::quoted("bad\xFF"), "\"bad\uFFFD\"");
}

TEST(JSONValueTest, RoundTripKeepsKeyOrder) {
    // This text is already laid out the way the writer does it, so reading and writing it has to
    // give back the same bytes.
    const std::string text =
        R"({ "title": "Home", "widgets": [{ "z": 1, "kind": "text", "a": null }], "grid": { "rows": 2, "columns": 3 } })";
    JSONValue value = parsed(text);
    EXPECT_EQ(value.serialized(), text);
    EXPECT_EQ(value.objectValue()->keys(), (std::vector<std::string>{"title", "widgets", "grid"}));
    EXPECT_EQ(parsed(value.serialized()), value);
}

TEST(JSONValueTest, Equality) {
    // Key order is ignored in objects, but element order counts in arrays.
    EXPECT_EQ(parsed(R"({"a":1,"b":2})"), parsed(R"({"b":2,"a":1})"));
    EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
    // Values of different kinds are never equal here, even where C++ would convert one to the
    // other.
    EXPECT_NE(parsed("1"), parsed("true"));
    EXPECT_NE(parsed("0"), parsed("false"));
    EXPECT_NE(parsed("null"), parsed("0"));
    EXPECT_EQ(parsed("0"), parsed("-0"));
    EXPECT_EQ(parsed("1"), parsed("1.0"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"));
    EXPECT_NE(parsed(R"({"a":1,"b":2})"), parsed(R"({"a":1,"c":2})"));
    EXPECT_NE(parsed(R"({"a":{"x":1}})"), parsed(R"({"a":{"x":2}})"));
    EXPECT_NE(parsed("[1]"), parsed("[1,1]"));
    // Canonical equivalence: precomposed e-acute equals e + combining acute.
    EXPECT_EQ(JSONValue("caf\u00e9"), JSONValue("cafe\u0301"));
    EXPECT_EQ(JSONValue("\u212a"), JSONValue("K"));  // Kelvin sign
    EXPECT_NE(JSONValue("cafe"), JSONValue("caf\u00e9"));
    // Keys follow the same canonical equivalence as string values.
    EXPECT_EQ((JSONObject{{"\u00e9", 1}}), (JSONObject{{"e\u0301", 1}}));
    EXPECT_EQ((JSONObject::Entry{"\u00e9", 1}), (JSONObject::Entry{"e\u0301", 1}));
    EXPECT_NE((JSONObject::Entry{"a", 1}), (JSONObject::Entry{"a", 2}));
}

TEST(JSONValueTest, IntValueOnlyForSmallWholeNumbers) {
    // The limit is exclusive: 999999999999999 is returned, while 1e15 gives nothing. Booleans and
    // numeric strings are not converted.
    EXPECT_EQ(JSONValue(42).intValue(), 42);
    EXPECT_EQ(JSONValue(-7.0).intValue(), -7);
    EXPECT_EQ(JSONValue(999999999999999.0).intValue(), 999999999999999);
    EXPECT_EQ(JSONValue(-999999999999999.0).intValue(), -999999999999999);
    for (const JSONValue& v :
         {JSONValue(1e15), JSONValue(-1e15), JSONValue(1.5), JSONValue(true), JSONValue("3"),
          JSONValue(), JSONValue(JSONArray{1}), JSONValue(std::numeric_limits<double>::infinity()),
          JSONValue(std::nan(""))}) {
        EXPECT_EQ(v.intValue(), std::nullopt) << v.serialized();
    }
}

TEST(JSONObjectTest, SetValueKeepsPlacesAppendsAndRemoves) {
    // The list constructor merges repeated keys just as the reader does: a stays first and ends up
    // with 3.
    JSONObject object{{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(JSONValue(object).serialized(), R"({ "a": 3, "b": 2 })");

    object.setValue("a", JSONValue("x"));
    object.setValue("c", JSONValue(true));
    EXPECT_EQ(JSONValue(object).serialized(), R"({ "a": "x", "b": 2, "c": true })");

    // nullopt removes the entry, and removing a key that is not there does nothing.
    object.setValue("a", std::nullopt);
    object.setValue("missing", std::nullopt);
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"b", "c"}));

    object.setValue("n", JSONValue());  // a JSON null is a value, not a removal
    // value() returns a pointer, so a stored null (a pointer to a null value) differs from a
    // missing key (a null pointer).
    EXPECT_TRUE(object.value("n") && object.value("n")->isNull());
    EXPECT_EQ(object.value("zz"), nullptr);
    EXPECT_EQ(*object.value("b"), JSONValue(2));

    // Canonically equal keys are the same key.
    object.setValue("e\u0301", JSONValue(1));
    object.setValue("\u00e9", JSONValue(2));
    // The first spelling of the key stays; setting it through the other spelling changes only the
    // value.
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"b", "c", "n", "e\u0301"}));
    EXPECT_EQ(*object.value("\u00e9"), JSONValue(2));
}

// An ASCII key can equal a key written with other bytes (the Kelvin sign is
// canonically "K"), whichever side is ASCII and however the object was built.
TEST(JSONObjectTest, LookupMatchesCanonicallyEqualKeysAcrossASCII) {
    // The object is copied out, because the parsed value it belongs to is gone at the end of the
    // statement.
    const JSONObject parsedKelvin = *parsed(R"({"a": 1, "\u212a": 2})").objectValue();
    const JSONObject builtKelvin{{"a", 1}, {"\u212a", 2}};
    const JSONObject parsedK = *parsed(R"({"a": 1, "K": 2})").objectValue();
    for (const JSONObject* object : {&parsedKelvin, &builtKelvin}) {
        ASSERT_NE(object->value("K"), nullptr);
        EXPECT_EQ(*object->value("K"), JSONValue(2));
        // Case still counts: the Kelvin sign equals a capital K and not a small one.
        EXPECT_EQ(object->value("k"), nullptr);
    }
    ASSERT_NE(parsedK.value("\u212a"), nullptr);
    EXPECT_EQ(*parsedK.value("\u212a"), JSONValue(2));
    EXPECT_EQ(parsedK.value("\u00e9"), nullptr);
}

TEST(JSONObjectTest, RemoveEntryReturnsItAndClosesTheGap) {
    JSONObject object{{"a", 1}, {"b", 2}, {"c", 3}};
    JSONObject::Entry removed = object.removeEntry(1);
    EXPECT_EQ(removed.key, "b");
    EXPECT_EQ(removed.value, JSONValue(2));
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"a", "c"}));
    // The old place of b is forgotten, so setting it again appends it after c.
    object.setValue("b", JSONValue(4));
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"a", "c", "b"}));
}

TEST(JSONValueTest, LargeObjectsKeepFirstPlaceOfRepeatedKeys) {
    // Past the size where the reader indexes keys, duplicates behave the same.
    std::string text = "{";
    // The keys k0 to k39 fill places 0 to 39, and the two spellings of the accented key share
    // place 40, which makes 41 entries. The repeated k3 goes back to place 3.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k3\":\"late\",\"e\u0301\":1,\"\u00e9\":2}";
    JSONObject object = *parsed(text).objectValue();
    ASSERT_EQ(object.entries().size(), 41u);
    EXPECT_EQ(object.entries()[3].key, "k3");
    EXPECT_EQ(object.entries()[3].value, JSONValue("late"));
    EXPECT_EQ(object.entries()[40].key, "e\u0301");
    EXPECT_EQ(object.entries()[40].value, JSONValue(2));
}

TEST(JSONValueTest, StoredValueBridge) {
    // In the expected value, 1 is an int64_t, while 1e15 lies outside the range of intValue() and
    // is a double.
    JSONValue value = parsed(R"({"b":[1,2.5,1e15],"a":{"t":true,"n":null,"s":"x"}})");
    StoredValue generic = value.storedValue();
    StoredValue expected(StoredValue::Dictionary{
        {"a", StoredValue::Dictionary{{"n", nullptr}, {"s", "x"}, {"t", true}}},
        {"b", StoredValue::Array{int64_t{1}, 2.5, 1e15}},
    });
    EXPECT_EQ(generic, expected);

    auto back = JSONValue::fromStoredValue(generic);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    // The text had b before a, but the way through a dictionary brings the keys back sorted. The
    // comparison above still holds because equality ignores key order.
    EXPECT_EQ(back->objectValue()->keys(), (std::vector<std::string>{"a", "b"}));

    auto converted =
        JSONValue::fromStoredValue(StoredValue::Dictionary{{"z", int64_t{1}}, {"a", true}});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->serialized(), R"({ "a": true, "z": 1 })");
    // true has to come back as a boolean and not as the number 1.
    EXPECT_EQ(converted->objectValue()->value("a")->kind(), JSONValue::Kind::boolean);

    StoredValue data(StoredValue::Data{1, 2});
    // Raw bytes have no JSON form. One such value makes the whole conversion fail, even inside an
    // array or dictionary, so nothing is dropped silently.
    EXPECT_EQ(JSONValue::fromStoredValue(data), std::nullopt);
    EXPECT_EQ(JSONValue::fromStoredValue(StoredValue::Array{1, data}), std::nullopt);
    EXPECT_EQ(JSONValue::fromStoredValue(StoredValue::Dictionary{{"a", data}}),
              std::nullopt);
}

}  // namespace
}  // namespace tarn
