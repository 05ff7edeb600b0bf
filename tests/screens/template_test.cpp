/*
 * Checks the template language of custom screens: finding placeholders in double braces, filling
 * them from named values, running formatters over them, and folding the result to one line. Most
 * tests walk a table of inputs and expected results and print the failing input, so a new rule is
 * usually covered by adding a row. The placeholder reader is also compared with an ICU regular
 * expression over generated texts. Tests share only constant tables, so they can run in any order.
 */
#include "screens/template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace tarn {
namespace {

using Template::Formatter;
using ::testing::ElementsAre;

// One call of apply and its result. The rows are written without field names, so the order of the
// fields matters. The views point at string literals, which outlive the table.
struct ApplyCase {
    Formatter formatter;
    std::string_view value;
    // The number written after a formatter's name, as the 2 in "round 2". Empty means the call has
    // none, which round takes as zero decimals: 3.14159 gives 3.
    std::optional<int64_t> argument;
    std::string_view expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Text that can't be shown as the formatter wants comes back unchanged, as "12 kB" does. For
// short, the unit is chosen before rounding: 999950 is 999.95 thousands, which rounds to 1000K and
// not 1M. For duration, rounding to whole seconds comes first, so 59.5 becomes 60 and then 1m. At
// most two neighbouring units are shown and a zero second unit is dropped: 90061 is 1d 1h 1m 1s
// and gives "1d 1h", while 3659 is 1h 0m 59s and gives "1h".
const ApplyCase kApplyCases[] = {
    // short
    {Formatter::short_, "999", {}, "999"},
    {Formatter::short_, "1234", {}, "1.2K"},
    {Formatter::short_, "123456", {}, "123K"},
    {Formatter::short_, "999950", {}, "1000K"},
    {Formatter::short_, "1500000", {}, "1.5M"},
    {Formatter::short_, "12.34", {}, "12.3"},
    {Formatter::short_, "-2500", {}, "-2.5K"},
    {Formatter::short_, "2000000000000", {}, "2T"},
    {Formatter::short_, "2500000000", {}, "2.5B"},
    {Formatter::short_, "0.04", {}, "0"},
    {Formatter::short_, "-0.04", {}, "0"},
    {Formatter::short_, "1000", {}, "1K"},
    {Formatter::short_, "1e300", {}, "1e300"},  // quotient beyond a 64-bit integer
    {Formatter::short_, "inf", {}, "inf"},
    {Formatter::short_, "nan", {}, "nan"},
    {Formatter::short_, "12 kB", {}, "12 kB"},
    // percent: no scaling, halves away from zero
    {Formatter::percent, "0.42", {}, "0%"},
    {Formatter::percent, "2.5", {}, "3%"},
    {Formatter::percent, "-2.5", {}, "-3%"},
    {Formatter::percent, " \t7 ", {}, "7%"},
    {Formatter::percent, "1e19", {}, "1e19"},
    {Formatter::percent, "-inf", {}, "-inf"},
    {Formatter::percent, "1,000", {}, "1,000"},
    {Formatter::percent, "5\n", {}, "5\n"},
    {Formatter::percent, "\n5", {}, "\n5"},
    // round: C fixed point, ties to even on the stored value
    {Formatter::round, "3.14159", 2, "3.14"},
    {Formatter::round, "3.14159", {}, "3"},
    {Formatter::round, "3.14159", 9, "3.141590"},
    {Formatter::round, "3.14159", -1, "3"},
    {Formatter::round, "2.5", {}, "2"},
    {Formatter::round, "3.5", {}, "4"},
    {Formatter::round, "0.125", 2, "0.12"},
    {Formatter::round, "+7", 1, "7.0"},
    {Formatter::round, ".5", 1, "0.5"},
    {Formatter::round, "1e3", {}, "1000"},
    {Formatter::round, "inf", 2, "inf"},
    {Formatter::round, "abc", 1, "abc"},
    // duration
    {Formatter::duration, "0", {}, "0s"},
    {Formatter::duration, "0.4", {}, "0s"},
    {Formatter::duration, "59", {}, "59s"},
    {Formatter::duration, "59.5", {}, "1m"},
    {Formatter::duration, "61", {}, "1m 1s"},
    {Formatter::duration, "3600", {}, "1h"},
    {Formatter::duration, "3659", {}, "1h"},
    {Formatter::duration, "3660", {}, "1h 1m"},
    {Formatter::duration, "90061", {}, "1d 1h"},
    {Formatter::duration, "172859", {}, "2d"},
    {Formatter::duration, "-5", {}, "-5"},
    {Formatter::duration, "-0", {}, "0s"},
    {Formatter::duration, "nan", {}, "nan"},
    {Formatter::duration, "inf", {}, "inf"},
    {Formatter::duration, "1e300", {}, "1e300"},
    // case mapping: untrimmed, not read as numbers
    {Formatter::upper, " ok ", {}, " OK "},
    {Formatter::upper, "straße", {}, "STRASSE"},
    {Formatter::lower, "ÀB", {}, "àb"},
    {Formatter::lower, "1E3", {}, "1e3"},
};

TEST(TemplateFormatter, AppliesAsWritten) {
    for (const auto& c : kApplyCases) {
        // The -99 only marks a missing argument in the failure message; apply itself receives the
        // empty optional. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(Template::apply(c.formatter, c.value, c.argument), c.expected)
            << rawValue(c.formatter) << " of '" << c.value << "' arg " << c.argument.value_or(-99);
    }
}

// Every name has to lead back to its own enum value. ElementsAre checks count and order too, so a
// formatter added to what allCases returns fails here until the list names it.
TEST(TemplateFormatter, NamesAreExactLowerCaseWords) {
    std::vector<std::string_view> names;
    for (auto f : allCases<Formatter>()) {
        names.push_back(rawValue(f));
        EXPECT_EQ(fromRawValue<Formatter>(rawValue(f)), f);
    }
    EXPECT_THAT(names, ElementsAre("short", "percent", "round", "duration", "upper", "lower"));
    // Lookup neither folds case nor trims. The render test below depends on this: "{{s | Upper}}"
    // leaves "abc" as it was.
    EXPECT_EQ(fromRawValue<Formatter>("Upper"), std::nullopt);
    EXPECT_EQ(fromRawValue<Formatter>("round "), std::nullopt);
    EXPECT_EQ(fromRawValue<Formatter>(""), std::nullopt);
}

struct NumberTextCase {
    double number;
    std::string_view expected;
};

// Whole numbers below 1e15 print plainly, larger magnitudes in exponent form. Others get four
// decimals with trailing zeros removed but the point kept: 2.00001 becomes 2.0000 and then "2.",
// while 3.14159 becomes "3.1416". Negative zero loses its sign.
const NumberTextCase kNumberTexts[] = {
    {42, "42"},
    {-3, "-3"},
    {-0.0, "0"},
    {0.5, "0.5"},
    {2.25, "2.25"},
    {3.14159, "3.1416"},
    {2.00001, "2."},
    {0.00001, "0."},
    {-1.5, "-1.5"},
    {999999999999999, "999999999999999"},
    {123456789.123, "123456789.123"},
    {1e15, "1e+15"},
    {-2.5e20, "-2.5e+20"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {1e-300, "0."},
    {kInf, "inf"},
    {-kInf, "-inf"},
    {std::nan(""), "nan"},
};

TEST(NumberText, FollowsTheOneRule) {
    // Comparing texts makes nan and negative zero testable: as doubles, nan equals nothing and
    // -0.0 equals 0.
    for (const auto& c : kNumberTexts) EXPECT_EQ(numberText(c.number), c.expected) << c.number;
}

struct RenderCase {
    std::string_view text;
    std::string_view expected;
};

TEST(TemplateRender, FillsPlaceholdersAndLeavesMalformedOnesAsText) {
    // The keys cover points, a leading underscore and a dash, and the values include surrounding
    // spaces and both kinds of line end.
    const Template::Values values{
        {"cpu", "12.5"},        {"x", "3.14159"}, {"y", "12.34"},
        {"s", "abc"},           {"h", "2.5"},     {"multi", "a\nb\r\nc"},
        {"w.today.high", "21"}, {"_k-1", "v"},    {"sp", "  7  "},
    };
    // An unknown key gives "--", a malformed placeholder stays as typed, and an unknown formatter
    // is skipped while the rest of the chain runs. Formatters run left to right on text: 12.34
    // through round 1 is 12.3, then percent makes 12%. Once upper has made ABC, round finds no
    // number and passes it on. Trimming applies to the finished line, not to each value, so
    // "{{sp}}" loses its leading spaces only because it stands first.
    const RenderCase cases[] = {
        {"CPU {{cpu}}%", "CPU 12.5%"},
        {"CPU {{gpu}}%", "CPU --%"},
        {"{{x | round 2}}", "3.14"},
        {"{{ x |round  1 }}", "3.1"},
        {"{{x|round 2}}", "3.14"},
        {"{{x\n|\tround\v2\u00A0}}", "3.14"},
        {"{{x | round 9}}", "3.141590"},
        {"{{x | round -1}}", "3"},
        {"{{x | round 99999999999999999999}}", "3"},  // argument beyond 64 bits: none
        {"{{h | round}} {{h | percent}}", "2 3%"},
        {"{{y | round 1 | percent}}", "12%"},
        {"{{s | upper | round 1}}", "ABC"},
        {"{{s | Upper}}", "abc"},
        {"{{s | bogus | upper}}", "ABC"},
        {"{{s | round2}}", "{{s | round2}}"},
        {"{{9lives}}", "{{9lives}}"},
        {"{{cpu", "{{cpu"},
        {"{{cpu}", "{{cpu}"},
        {"{{ }}", "{{ }}"},
        {"{{a b}}", "{{a b}}"},
        {"{{{cpu}}}", "{12.5}"},
        {"{{w.today.high}}°", "21°"},
        {"{{_k-1}}", "v"},
        {"{{CPU}}", "--"},
        {"{{sp}}|{{sp | upper}}|{{sp | percent}}", "7  |  7  |7%"},
        {"{{multi}}", "a b  c"},
        {"\t line\none \t", "line one"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Template::render(c.text, values), c.expected) << c.text;
}

TEST(TemplateRender, CutsToSixtyFourCharacters) {
    const std::string seventy(70, 'a');
    EXPECT_EQ(Template::render(seventy, {}), std::string(64, 'a'));
    // Characters, not bytes: of 70 degree signs (two bytes each) 64 stay.
    std::string degrees;
    for (int i = 0; i < 70; ++i) degrees += "\u00B0";
    // The limit counts characters brought in by a value as well: 64 signs of two bytes each are
    // the first 128 bytes.
    EXPECT_EQ(Template::render("{{v}}", {{"v", degrees}}), degrees.substr(0, 128));
}

// The URL form differs from render in three ways: each value is trimmed on its own, a missing key
// gives no result at all, and the fixed text is left alone.
TEST(TemplateRenderForURL, TrimsValuesAndNeedsEveryKey) {
    const Template::Values values{{"q", " a b\n"}, {"n", "5"}};
    // Only the ends of a value are trimmed. The space inside "a b" stays as it is, so no
    // percent-encoding happens in this step.
    EXPECT_EQ(Template::renderForURL("https://x.test/?q={{q}}&n={{n | percent}}", values),
              "https://x.test/?q=a b&n=5%");
    EXPECT_EQ(Template::renderForURL("https://x.test/{{q}}/{{missing}}", values), std::nullopt);
    // The final line break survives here, where render would trim it away.
    EXPECT_EQ(Template::renderForURL("no placeholders\n", values), "no placeholders\n");
}

TEST(TemplatePlaceholders, ReportByteRangesKeysAndCanonicalCalls) {
    const std::string text = "é {{ cpu |round  1 }} and {{mem}}{{cpu|x|upper}}";
    const auto found = Template::placeholders(text);
    ASSERT_EQ(found.size(), 3u);
    // Ranges are in bytes with the end excluded. The é takes two bytes and the space one, so the
    // first placeholder starts at 3; it is 19 bytes long and ends at 22.
    EXPECT_EQ(found[0].range, (Template::TextRange{3, 22}));
    EXPECT_EQ(text.substr(found[0].range.start, found[0].range.end - found[0].range.start),
              "{{ cpu |round  1 }}");
    EXPECT_EQ(found[0].key, "cpu");
    // Formatter calls are stored with their spacing normalised, which is why description can
    // differ from the source text.
    EXPECT_THAT(found[0].formatters, ElementsAre("round 1"));
    EXPECT_EQ(found[0].description(), "{{cpu | round 1}}");
    EXPECT_EQ(found[1].description(), "{{mem}}");
    EXPECT_EQ(found[2].range, (Template::TextRange{34, 49}));
    // An unknown name such as x is still listed; skipping it is left to rendering.
    EXPECT_THAT(found[2].formatters, ElementsAre("x", "upper"));
    EXPECT_EQ(found[2].description(), "{{cpu | x | upper}}");

    // Keys come in text order and repeats are kept, so a caller wanting distinct keys must remove
    // duplicates itself.
    EXPECT_THAT(Template::keys(text), ElementsAre("cpu", "mem", "cpu"));
    EXPECT_TRUE(Template::keys("{{1x}} {{a b}} {{x|round2}}").empty());
}

// The placeholder reader against the regular expression that defines the
// form, over random texts built from the characters that matter: Unicode
// white space and digits, bad bytes, braces and bars.
TEST(TemplatePlaceholders, ReadLikeTheRegularExpression) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // Group 1 is the key and group 2 the whole chain of formatters. ICU's \s and \d cover Unicode
    // white space and decimal digits, not just ASCII, so the reader has to accept those too. The
    // pattern is compiled once and each text gets its own matcher.
    const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        R"(\{\{\s*([A-Za-z_][A-Za-z0-9_.\-]*)\s*((?:\|\s*[A-Za-z]+(?:\s+-?\d+)?\s*)*)\}\})", 0,
        parseError, status));
    ASSERT_TRUE(U_SUCCESS(status));
    auto expected = [&](const std::string& text) {
        std::vector<std::pair<Template::TextRange, std::string>> out;
        UErrorCode s = U_ZERO_ERROR;
        // A UText opened over UTF-8 reports positions as byte offsets, so the matches compare
        // directly with TextRange without conversion.
        UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &s);
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(s));
        matcher->reset(utext);
        while (matcher->find(s)) {
            const auto start = static_cast<size_t>(matcher->start64(s));
            const auto end = static_cast<size_t>(matcher->end64(s));
            const auto keyStart = static_cast<size_t>(matcher->start64(1, s));
            const auto keyEnd = static_cast<size_t>(matcher->end64(1, s));
            out.push_back({{start, end}, text.substr(keyStart, keyEnd - keyStart)});
        }
        // The matcher goes first so that it never outlives the UText it was reset to.
        matcher.reset();
        utext_close(utext);
        return out;
    };
    // Besides single characters there are ready-made parts such as "|b 2" and " -3", without which
    // valid formatter chains would seldom come up by chance. "\xff" is never valid in UTF-8.
    const std::vector<std::string> pieces = {
        "{{",     "}}",     "{",    "}",     "|",   " ",    "\t",  "\v",  "\u0085",
        "\u00a0", "\u2028", "a",    "Zq",    "_",   ".",    "-",   "1",   "42",
        "\u0663", "\u00e9", "\xff", "round", "x.y", "| up", " -3", "|b 2"};
    // A fixed seed makes a rerun of the same build draw the same texts, so a failure can be
    // repeated.
    std::mt19937 random(7);
    // Joins between zero and most pieces, both ends included.
    auto some = [&](int most) {
        std::string out;
        for (int i = static_cast<int>(random() % (most + 1)); i > 0; --i)
            out += pieces[random() % pieces.size()];
        return out;
    };
    size_t matched = 0;
    for (int round = 0; round < 4000; ++round) {
        // Mostly something between braces, so that many texts hold placeholders.
        const std::string text = some(3) + "{{" + some(6) + "}}" + some(3);
        std::vector<std::pair<Template::TextRange, std::string>> found;
        for (const auto& placeholder : Template::placeholders(text))
            found.push_back({placeholder.range, placeholder.key});
        // ASSERT stops at the first differing text instead of reporting up to 4000 of them.
        ASSERT_EQ(found, expected(text)) << text;
        matched += found.size();
    }
    // Without this, two readers that both found nothing would agree on every text and the test
    // would pass while proving nothing.
    EXPECT_GT(matched, 200u);  // the texts do hold placeholders
}

TEST(TemplateKeys, ValidKeysStandAlone) {
    for (auto key : {"cpu", "cpu.load", "_a", "a-b", "weather.", "A9._-"})
        EXPECT_TRUE(Template::isValidKey(key)) << key;
    // A key has to fill the whole text and start with an ASCII letter or underscore. Nothing is
    // trimmed, so " cpu" fails, and "a|upper" fails because the formatter is not part of the key.
    for (auto key : {"9lives", "a b", "", "a|upper", " cpu", "-a", ".a", "é"})
        EXPECT_FALSE(Template::isValidKey(key)) << key;
}

TEST(TemplateResolve, TakesTheLongestSourceFollowedByAPoint) {
    // The transparent comparator std::less<> allows a search by string_view without building a
    // string. Both cpu and cpu.load are present so that one source is a prefix of another.
    const std::set<std::string, std::less<>> sources{"cpu", "cpu.load", "weather", "w"};
    using R = Template::Resolution;
    EXPECT_EQ(Template::resolve("cpu", sources), (R{"cpu", std::nullopt}));
    EXPECT_EQ(Template::resolve("cpu.load", sources), (R{"cpu.load", std::nullopt}));
    // Both sources fit here and the longer wins; choosing cpu would have left "load.avg" as the
    // rest.
    EXPECT_EQ(Template::resolve("cpu.load.avg", sources), (R{"cpu.load", "avg"}));
    EXPECT_EQ(Template::resolve("cpu.user", sources), (R{"cpu", "user"}));
    // A point with nothing after it gives an empty rest, which is distinct from the missing rest
    // of an exact match.
    EXPECT_EQ(Template::resolve("weather.", sources), (R{"weather", ""}));
    EXPECT_EQ(Template::resolve("weather.today.high", sources), (R{"weather", "today.high"}));
    EXPECT_EQ(Template::resolve("weatherx", sources), std::nullopt);
    EXPECT_EQ(Template::resolve("gpu", sources), std::nullopt);
}

TEST(TemplateNumbers, ReadsEveryNumberInText) {
    EXPECT_THAT(Template::numbers("1 2.5 -3 4e2 x"), ElementsAre(1, 2.5, -3, 400));
    // A minus counts as a sign even straight after a digit, so "1-2" reads as 1 and -2. An
    // upper-case exponent works too: 3.5E-1 is 0.35.
    EXPECT_THAT(Template::numbers("a1-2b3.5E-1"), ElementsAre(1, -2, 0.35));
    // Arabic-Indic digits match the pattern's \d but are no numbers to the reader.
    EXPECT_THAT(Template::numbers("\u0663 7"), ElementsAre(7));
    EXPECT_TRUE(Template::numbers("none").empty());
}

TEST(TemplateLeadingNumber, TakesTheFirstNumberStandingInText) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    // Letters ahead of a number are passed over, as in "x2", yet "a-b1" gives nothing: the digit
    // after a minus that starts no number is not picked up. Reading ends where the number does, so
    // "1.2.3" gives 1.2 and "12-5" gives 12.
    const Case cases[] = {
        {"42.5 %", 42.5}, {"CPU -3.2C", -3.2}, {"1.2.3", 1.2}, {"12-5", 12},
        {"x2", 2},        {"a-b1", {}},        {"-", {}},      {"", {}},
        {".5", 0.5},      {"\u00BD", {}},      {"\u0663", {}}, {"up 7 days", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(Template::leadingNumber(c.text), c.expected) << c.text;
}

// The comparison is by word, not by numeric value, so "0" is false but "0.0" is true. Case is
// ignored, and spaces and tabs are trimmed but line breaks are not, which makes "\n0" true. The
// "--" that render puts in for a missing value counts as false.
TEST(TemplateTruthiness, FalseWordsAreFalseAnythingElseTrue) {
    for (auto text : {"", " 0 ", "\tFalse", "NONE", "--", "no", "off", "null", "  "})
        EXPECT_FALSE(Template::isTruthy(text)) << text;
    for (auto text : {"0.0", "yes", "1", "nope", "-", "\n0"})
        EXPECT_TRUE(Template::isTruthy(text)) << text;
}

TEST(CollapseToOneLine, JoinsLinesFoldsTrimsAndCuts) {
    // Each of the seven line-breaking characters turns into one space. They are not merged, so
    // "\r\n" gives two.
    EXPECT_EQ(collapseToOneLine("a\nb\rc\u2028d\u2029e\u0085f\vg\fh", 64), "a b c d e f g h");
    EXPECT_EQ(collapseToOneLine("a\r\nb", 64), "a  b");
    EXPECT_EQ(collapseToOneLine("  a  b \t", 64), "a  b");
    EXPECT_EQ(collapseToOneLine("x\u200By\u00D7", 64), "xyx");  // folded for the device font
    EXPECT_EQ(collapseToOneLine("abcdef", 3), "abc");
    // An accent joined to its letter counts with it as one character: six code points are three
    // characters here, and two remain.
    EXPECT_EQ(collapseToOneLine("e\u0301e\u0301e\u0301", 2), "e\u0301e\u0301");
}

// The early cut falls at 65536 bytes. After 65535 spaces only one of the two bytes of é still
// fits, so it is dropped whole and nothing remains. In the last case "<" uses one of the 64
// characters, leaving 63 for the value.
TEST(CollapseToOneLine, AHugeTextIsCutBeforeItIsFolded) {
    const std::string megabyte(1 << 20, 'a');
    EXPECT_EQ(collapseToOneLine(megabyte, 64), std::string(64, 'a'));
    EXPECT_EQ(collapseToOneLine("\u00D7" + megabyte + "\u00D7", 3), "xaa");
    // Blank space and invisible characters ahead of the text still vanish...
    EXPECT_EQ(collapseToOneLine(std::string(20000, '\n') + "  x" + megabyte, 2), "xa");
    std::string invisible;
    // Each U+200B is three bytes, so these 30000 bytes stay inside the 64 KiB and the text after
    // them is still reached.
    for (int i = 0; i < 10000; ++i) invisible += "\u200B";
    EXPECT_EQ(collapseToOneLine(invisible + "a\u00D7b", 64), "axb");
    // ...but only within the first 64 KiB: what lies beyond is never shown.
    EXPECT_EQ(collapseToOneLine(std::string(70000, ' ') + "x", 64), "");
    // A cut in the middle of a scalar leaves no broken character.
    EXPECT_EQ(collapseToOneLine(std::string(65535, ' ') + "\u00E9", 64), "");
    // A placeholder's value is cut the same way before its formatters run.
    EXPECT_EQ(Template::render("<{{v | upper}}", {{"v", megabyte}}), "<" + std::string(63, 'A'));
}

}  // namespace
}  // namespace tarn
