/*
 * Checks how ScreenDataFetcher turns the output of a command, a web response or a built-in reading
 * into short display texts or failure messages. The first two tests call its static text helpers
 * on tables of cases. The others run fetch() against fakes owned by the fixture: a test starts a
 * fetch, answers the recorded call, then looks at the result passed to the callback. A result maps
 * the source name to its whole value and "name.path" to each requested part. One bad part fails
 * under its own key, while a failed command, request or reading fails the whole fetch.
 */
#include "screens/screen_data_fetcher.h"

#include <gtest/gtest.h>

#include "base/app_environment.h"
#include "support/fake_http_client.h"
#include "support/fake_process_runner.h"

namespace tarn {
namespace {

using Failure = ScreenDataFetcher::Failure;
using Values = ScreenDataFetcher::Values;

class FixedBuiltins : public BuiltinReader {
public:
    // Calls done before returning, so a built-in fetch is finished by the time fetch() returns and
    // fetchNow needs no answer step. The handle is empty because no work is left to cancel.
    TaskHandle read(BuiltinSource source, Completion done) override {
        asked.push_back(source);
        done(reading);
        return {};
    }
    // Public so that a test can replace it, for instance with a failure, before the next fetch. By
    // default it holds a main text and one named detail.
    Result<BuiltinReading, Failure> reading = BuiltinReading{"87", {{"charging", "yes"}}};
    std::vector<BuiltinSource> asked;
};

// The prefix keeps a text apart from a failure with the same wording, so each table row can hold
// its expectation as one string.
std::string describe(const Result<std::string, Failure>& r) {
    return r.ok() ? "text:" + r.value() : "failure:" + r.error().message;
}

TEST(ScreenDataFetcherValue, PlainTextAndJSONPaths) {
    // In this raw string the \n inside "s" reaches the JSON parser as an escape and becomes a
    // newline there. "big" has 17 digits, more than a double holds exactly, while the 15 digits of
    // "whole" fit.
    const std::string doc = R"({"a":{"b":[10,20]},"n":null,"s":"\n  x  \nmore","e":[],
        "mixed":[1,"x"],"flags":[1,2.5,true],"t":true,"big":12345678901234567,
        "whole":123456789012345,"items":[{"name":"first"}]})";
    // Without a path the first line that is not blank is used, trimmed; U+2028 and U+2029 end a
    // line too. The paths "." and "[]" name no key and so mean the whole document. A list is
    // joined with spaces if it holds plain numbers or booleans, with true written as 1, but an
    // empty list or one with text in it fails. A null gives empty text, not a failure.
    struct Case {
        std::string bytes;
        std::optional<std::string> path;
        std::string expected;
    } cases[] = {
        {"\n\n  21.5 °C\nmore\n", std::nullopt, "text:21.5 °C"},
        {"\r\n \t \u2028 x\u00a0\u2029y", "", "text:x"},
        {" \n\t\n", std::nullopt, "failure:the response was empty"},
        {"<html>\n<body>", std::nullopt, "text:<html>"},
        {"<html>\n<body>", "price", "failure:the output is not JSON"},
        {"42", ".", "text:42"},
        {R"("only")", "[]", "text:only"},
        {doc, "a.b[1]", "text:20"},
        {doc, "a.b.1", "text:20"},
        {doc, "a.b", "text:10 20"},
        {doc, "a", R"(failure:"a" is an object or a list, not a value)"},
        {doc, "a.c", R"(failure:no "c" under "a")"},
        {doc, "x", R"(failure:no "x" at the top of the JSON)"},
        {doc, "a.b[-1]", R"(failure:no "-1" under "a.b")"},
        {doc, "a.b[5]", R"(failure:no "5" under "a.b")"},
        {doc, "a.b[+1]", "text:20"},
        {doc, "n", "text:"},
        {doc, "s", "text:x"},
        {doc, "e", R"(failure:"e" is an object or a list, not a value)"},
        {doc, "mixed", R"(failure:"mixed" is an object or a list, not a value)"},
        {doc, "flags", "text:1 2.5 1"},
        {doc, "t", "text:true"},
        {doc, "whole", "text:123456789012345"},
        {doc, "big", "text:1.2345678901234568e+16"},
        {doc, "items[0].name", "text:first"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(ScreenDataFetcher::value(c.bytes, c.path)), c.expected)
            << c.bytes.substr(0, 20) << " at " << c.path.value_or("(none)");
    }
}

TEST(ScreenDataFetcherValue, DecimalsAndTimeOutTexts) {
    // Text is reformatted when all of it is a number: "-1e2" becomes "-100.0" and "+5" loses its
    // sign. A unit, a leading space or a second number leaves it untouched, as does a missing
    // decimals setting.
    struct Case {
        std::string text;
        std::optional<int> decimals;
        std::string expected;
    } cases[] = {
        {"3.14159", 2, "3.14"},
        {"3.14159", 0, "3"},
        {"2.", 2, "2.00"},
        {"-1e2", 1, "-100.0"},
        {"+5", 0, "5"},
        {"12 %", 2, "12 %"},
        {" 12", 2, " 12"},
        {"word", 2, "word"},
        {"", 2, ""},
        {"1 2", 2, "1 2"},
        {"3.14159", std::nullopt, "3.14159"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenDataFetcher::applyDecimals(c.text, c.decimals), c.expected) << c.text;
    }
    EXPECT_EQ(ScreenDataFetcher::timeoutMessage(0.5), "timed out after 0.5 s");
    EXPECT_EQ(ScreenDataFetcher::timeoutMessage(10), "timed out after 10 s");
    // Fractions above one second are rounded up, 2.2 to 3, while 0.5 is shown as it is instead of
    // as 1.
    EXPECT_EQ(ScreenDataFetcher::timeoutMessage(2.2), "timed out after 3 s");
}

class ScreenDataFetcherTest : public ::testing::Test {
protected:
    // Runs one fetch to its end. The answer callback runs after fetch() because the fakes can
    // answer just a call that has been recorded; leave it out for sources that finish inside
    // fetch().
    ScreenDataFetcher::FetchResult fetchNow(const CustomScreen::DataSource& source,
                                            std::set<std::string> paths, bool whole,
                                            std::function<void()> answer = {}) {
        std::optional<ScreenDataFetcher::FetchResult> result;
        // The handle stays in a variable so that it outlives the answer step. The lambda writes to
        // a local, so the result must arrive before this function returns.
        auto handle = fetcher.fetch(source, paths, whole, [&](auto r) { result = std::move(r); });
        if (answer) answer();
        EXPECT_TRUE(result.has_value());
        // The stand-by failure lets the calling test go on to its own checks instead of reading an
        // empty optional.
        return result ? std::move(*result) : fail(Failure{"no answer"});
    }

    FakeProcessRunner processes;
    FakeHttpClient http;
    FixedBuiltins builtins;
    // Declared last because it is built from the three members above, and members are constructed
    // in declaration order. The 2.5 is the timeout in seconds, seen below as 2500 ms.
    ScreenDataFetcher fetcher{processes, http, builtins, 2.5};
};

TEST_F(ScreenDataFetcherTest, ShellRunsThroughShWithFixedPathAndMapsEveryEnd) {
    CustomScreen::DataSource source{
        "temp", CustomScreen::DataSource::Shell{"echo hi | cat"}, 5, {}};
    std::optional<ScreenDataFetcher::FetchResult> result;
    // Calls fetch() directly, not through fetchNow, so the recorded request can be examined before
    // the process ends.
    auto handle = fetcher.fetch(source, {"a"}, true, [&](auto r) { result = std::move(r); });
    ASSERT_EQ(processes.runs.size(), 1u);
    const auto& request = processes.runs[0].request;
    EXPECT_EQ(request.program, "/bin/sh");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-c", "echo hi | cat"}));
    EXPECT_FALSE(request.input.has_value());
    EXPECT_EQ(request.timeout,
              std::chrono::duration_cast<Duration>(std::chrono::milliseconds(2500)));
    EXPECT_EQ(request.outputLimit, 65536u);
    ASSERT_TRUE(request.environment.has_value());
    // Counts the entries as well as comparing the text, since a second PATH beside the fixed one
    // would leave it unclear which the shell uses.
    int paths = 0;
    for (const auto& entry : *request.environment) {
        if (entry.starts_with("PATH=")) {
            ++paths;
            EXPECT_EQ(entry, "PATH=/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
        }
    }
    EXPECT_EQ(paths, 1);
    processes.finishLast(FakeProcessRunner::exited(0, "\n{\"a\": {\"b\": 1}}\n"));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value().at("temp"), ScreenDataFetcher::KeyResult("{\"a\": {\"b\": 1}}"));
    // The command succeeded, so the fetch is ok even though this one part is an object and cannot
    // be shown.
    EXPECT_EQ(result->value().at("temp.a"),
              ScreenDataFetcher::KeyResult(Failure{"\"a\" is an object or a list, not a value"}));

    // Has both a signal and the timeout flag, and the timeout message must win. The 2.5 s limit is
    // shown rounded up as 3 s.
    ProcessResult timedOut;
    timedOut.signal = 9;
    timedOut.timedOut = true;
    ProcessResult killed;
    killed.signal = 15;
    // On a non-zero exit the first non-blank line of the error output is quoted; if that is blank,
    // the bare status is given. The normal output "out" is ignored in both cases.
    struct Case {
        ProcessResult end;
        std::string message;
    } cases[] = {
        {FakeProcessRunner::exited(0, " \n\n"), "printed nothing"},
        {FakeProcessRunner::exited(3, "out", "\nboom\nmore"), "exit 3: boom"},
        {FakeProcessRunner::exited(3, "out", " "), "exit status 3"},
        {timedOut, "timed out after 3 s"},
        {killed, "exit status 15"},
    };
    for (const auto& c : cases) {
        result.reset();
        auto h = fetcher.fetch(source, {}, true, [&](auto r) { result = std::move(r); });
        processes.finishLast(c.end);
        ASSERT_TRUE(result && !result->ok());
        EXPECT_EQ(result->error().message, c.message);
    }

    // Makes the start itself fail, so the result arrives within fetch() and no process has to be
    // finished.
    processes.missing.insert("/bin/sh");
    auto missing = fetchNow(source, {}, true);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "could not start /bin/sh: No such file or directory");
}

TEST_F(ScreenDataFetcherTest, WebRequestsSendHeadersAndMapStatus) {
    // The source's own path is "price", and requested parts are looked up beneath it: "cur" reads
    // price.cur. The final 2 is the number of decimals.
    CustomScreen::DataSource source{
        "shop",
        CustomScreen::DataSource::Url{
            "https://example.test/p", "price", {{"X-Key", "k"}, {"Accept", "text/plain"}}},
        60, 2};
    auto ok = fetchNow(source, {"cur"}, true,
                       [&] { http.answerLast(200, R"({"price":{"cur":"EUR"}})"); });
    const auto& request = http.calls.back().request;
    EXPECT_EQ(request.url, "https://example.test/p");
    EXPECT_EQ(request.headers, (HttpHeaders{{"Accept", "application/json"},
                                            {"User-Agent", userAgent() + " (custom screen)"}}));
    // The source's headers travel apart from the fetcher's own, so its Accept does not replace the
    // application/json above.
    EXPECT_EQ(request.originHeaders, (HttpHeaders{{"Accept", "text/plain"}, {"X-Key", "k"}}));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value().at("shop"), ScreenDataFetcher::KeyResult(
                                         Failure{"\"price\" is an object or a list, not a value"}));
    EXPECT_EQ(ok.value().at("shop.cur"), ScreenDataFetcher::KeyResult("EUR"));

    auto price = fetchNow(source, {}, true, [&] { http.answerLast(200, R"({"price":12.5})"); });
    ASSERT_TRUE(price.ok());
    EXPECT_EQ(price.value().at("shop"), ScreenDataFetcher::KeyResult("12.50"));

    auto missing = fetchNow(source, {}, true, [&] { http.answerLast(503, "busy"); });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "HTTP 503");

    auto down = fetchNow(source, {}, true, [&] {
        // The last recorded call is the one just started. A connection error has no status, so its
        // text becomes the message unchanged.
        http.answer(http.calls.size() - 1, fail(HttpError{"Connection refused"}));
    });
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().message, "Connection refused");
}

TEST_F(ScreenDataFetcherTest, PushAndBuiltinSources) {
    // Push data arrives from outside, so fetch() refuses it at once and no answer step is needed.
    auto push = fetchNow({"p", CustomScreen::DataSource::Push{"p", {}}, 0, {}}, {}, true);
    ASSERT_FALSE(push.ok());
    EXPECT_EQ(push.error().message, "a push source is not fetched");

    CustomScreen::DataSource battery{"bat", BuiltinSource::battery, 60, 1};
    auto reading = fetchNow(battery, {"charging", "level"}, true);
    ASSERT_TRUE(reading.ok());
    // One decimal turns "87" into "87.0" and leaves the word "yes" alone. The reading has no
    // "level", which fails that key and keeps the other two.
    EXPECT_EQ(reading.value(), (Values{{"bat", "87.0"},
                                       {"bat.charging", "yes"},
                                       {"bat.level", Failure{"battery has no \"level\""}}}));

    // A failed reading leaves nothing to look parts up in, so the whole fetch fails with the
    // reader's message.
    builtins.reading = fail(Failure{"this computer has no battery"});
    auto none = fetchNow(battery, {"charging"}, true);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "this computer has no battery");
}

}  // namespace
}  // namespace tarn
