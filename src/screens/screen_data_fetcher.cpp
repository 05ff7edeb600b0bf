/*
 * Gets a data source's bytes from a shell command, a URL or a built-in reader and turns them into
 * texts keyed by source and path. fetch() picks the route by the source's kind. Command output and
 * response bodies go through values(), which calls value() for each wanted path and then
 * applyDecimals(); a built-in reading arrives already split into its parts. A failed run or
 * request fails the whole fetch, while a path that is not found fails only its own key. done may
 * run before fetch() returns, as it does for a push source.
 */
#include "screens/screen_data_fetcher.h"

#include <locale.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/app_environment.h"
#include "base/json_value.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "macros/stored_enum.h"
#include "screens/template.h"

// POSIX leaves this declaration to the program. It stands outside the namespace so that it names
// the C library's variable and not a new one in tarn.
extern char** environ;

namespace tarn {
namespace {

// In bytes. It bounds both the part of a response read as plain text and the command output that
// is kept.
constexpr size_t plainTextLimit = 65536;

using unicode::codePoints;
using unicode::toUtf8;
using unicode::trimWhiteSpace;

// Brackets become dots, so "list[2].name" is split as "list.2.name" into "list", "2" and "name".
// Empty steps are dropped: "a..b" gives the same steps as "a.b".
std::vector<std::string> pathSteps(std::string path) {
    std::string cleaned;
    for (char c : path) {
        if (c == '[')
            cleaned += '.';
        else if (c != ']')
            cleaned += c;
    }
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= cleaned.size()) {
        size_t end = cleaned.find('.', start);
        if (end == std::string::npos) end = cleaned.size();
        if (end > start) steps.push_back(cleaned.substr(start, end - start));
        // When no dot is left, end is the text's length, so start moves past it and the loop
        // finishes.
        start = end + 1;
    }
    return steps;
}

// The whole step must be a number: "2" and "+2" give 2, while "2x" or a number too large for the
// type gives none. A minus sign is read too, so the caller has to check the range.
std::optional<long long> wholeNumber(std::string_view step) {
    if (!step.empty() && step.front() == '+') step.remove_prefix(1);
    if (step.empty() || step.front() == '+') return std::nullopt;
    long long n = 0;
    auto [end, error] = std::from_chars(step.data(), step.data() + step.size(), n);
    if (error != std::errc() || end != step.data() + step.size()) return std::nullopt;
    return n;
}

// The largest double has 309 digits before the point, which leaves room in the buffer for a sign,
// the point and 89 decimals. If more are asked for and do not fit, the number is written by
// numberText() instead.
std::string fixedText(double number, int decimals) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, decimals);
    if (error != std::errc()) return numberText(number);
    return std::string(buffer, end);
}

// The inherited PATH is left out before the fixed one is added, so the command sees one PATH,
// whatever the application was started with.
std::vector<std::string> shellEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with("PATH=")) environment.emplace_back(text);
    }
    environment.push_back(std::string("PATH=") + ScreenDataFetcher::shellPath);
    return environment;
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

// Only references to the three services are kept, so they must outlive the fetcher.
ScreenDataFetcher::ScreenDataFetcher(ProcessRunner& processes, HttpClient& http,
                                     BuiltinReader& builtins, double shellTimeout)
    : processes_(processes), http_(http), builtins_(builtins), shellTimeout_(shellTimeout) {}

// The first line that is not blank, trimmed: "\n  up \ndown" gives "up". None when the text holds
// only white space.
std::optional<std::string> ScreenDataFetcher::firstLine(std::string_view text) {
    std::string piece;
    auto flush = [&]() -> std::optional<std::string> {
        std::string trimmed(trimWhiteSpace(piece));
        // Cleared for a blank line too, so its spaces do not run into the next line.
        piece.clear();
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    };
    for (char32_t c : codePoints(text)) {
        if (unicode::isLineBreak(c)) {
            if (auto line = flush()) return line;
        } else {
            piece += toUtf8(c);
        }
    }
    // The last line may end without a line break and is still in the buffer here.
    return flush();
}

// Empty lines are dropped but nothing is trimmed: "a\n\nb\n" gives "a" and "b", and a line of
// spaces stays. The vector holds at least one string during the loop, so back() is valid; the
// string left empty at the end is removed, which makes the result for empty text an empty vector.
std::vector<std::string> ScreenDataFetcher::splitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (char32_t c : codePoints(text)) {
        if (!unicode::isLineBreak(c)) {
            lines.back() += toUtf8(c);
        } else if (!lines.back().empty()) {
            lines.emplace_back();
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// With no path the bytes are plain text and the first line is the value; with a path they must be
// JSON, and the path is walked from the top.
Result<std::string, ScreenDataFetcher::Failure> ScreenDataFetcher::value(
    std::string_view bytes, const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        // Only plain text is cut to the limit. JSON is parsed from the bytes in full, as a cut
        // document would not parse.
        auto line = firstLine(unicode::stringFromUTF8Data(bytes.substr(0, plainTextLimit)));
        if (!line) return fail(Failure{"the response was empty"});
        return *line;
    }
    auto document = JSONValue::parse(bytes);
    if (!document.ok()) return fail(Failure{"the output is not JSON"});

    // Points into the parsed document, which therefore has to live until the value has been copied
    // out below.
    const JSONValue* current = &document.value();
    std::string walked;
    for (const auto& step : pathSteps(*path)) {
        const JSONValue* next = nullptr;
        // An object is asked by key first, so a step such as "0" can name a member; only for a
        // list does it count as an index, from 0.
        if (const auto* object = current->objectValue()) {
            next = object->value(step);
        }
        if (!next) {
            if (const auto* list = current->arrayValue()) {
                auto index = wholeNumber(step);
                // The sign is checked before the cast, since a negative number would turn into a
                // huge unsigned one. "-1" does not count from the end; it is reported as missing.
                if (index && *index >= 0 && static_cast<size_t>(*index) < list->size()) {
                    next = &(*list)[static_cast<size_t>(*index)];
                }
            }
        }
        // The message names the step that failed and how far the walk came: for "a.b.c" with no
        // "b", it is: no "b" under "a".
        if (!next) {
            if (walked.empty())
                return fail(Failure{"no " + inQuotes(step) + " at the top of the JSON"});
            return fail(Failure{"no " + inQuotes(step) + " under " + inQuotes(walked)});
        }
        walked += walked.empty() ? step : "." + step;
        current = next;
    }

    switch (current->kind()) {
        case JSONValue::Kind::string:
            // A text that is blank gives an empty value here, unlike a blank plain response, which
            // is a failure: the path was found. A null below is treated the same way.
            return firstLine(*current->stringValue()).value_or("");
        case JSONValue::Kind::boolean:
            return std::string(*current->boolValue() ? "true" : "false");
        case JSONValue::Kind::number:
            return numberText(*current->numberValue());
        case JSONValue::Kind::null:
            return std::string();
        case JSONValue::Kind::array: {
            const auto& list = *current->arrayValue();
            std::string text;
            // A list is a value only when it consists of numbers and booleans, joined by spaces
            // with true as 1 and false as 0: [1, true, 0] gives "1 1 0". An empty list, or one
            // other element, makes it fail with the message at the end.
            bool numeric = !list.empty();
            for (const auto& element : list) {
                std::optional<double> number = element.numberValue();
                if (auto flag = element.boolValue()) number = *flag ? 1 : 0;
                if (!number) {
                    numeric = false;
                    break;
                }
                if (!text.empty()) text += ' ';
                text += numberText(*number);
            }
            if (numeric) return text;
            break;
        }
        case JSONValue::Kind::object:
            break;
    }
    return fail(Failure{inQuotes(*path) + " is an object or a list, not a value"});
}

// Rewrites a text only when the whole of it is a number: with one decimal, "12.345" becomes
// "12.3", while "12 %" and a joined list such as "1 2" stay as they are.
std::string ScreenDataFetcher::applyDecimals(const std::string& text, std::optional<int> decimals) {
    if (!decimals || text.empty()) return text;
    // The C library's reader, but never the user's decimal separator.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l would skip leading white space, so such text is turned away first. The cast is
    // needed because isspace is undefined for negative char values.
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (std::isspace(first)) return text;
    char* end = nullptr;
    double number = strtod_l(text.c_str(), &end, cLocale);
    // Also true when nothing was read, as end then still points at the start of a text known not
    // to be empty.
    if (end != text.c_str() + text.size()) return text;
    return fixedText(number, *decimals);
}

// Below one second a decimal is shown, as 0.5 would otherwise read as 1; from there on seconds are
// rounded up, so 9.2 is reported as 10.
std::string ScreenDataFetcher::timeoutMessage(double seconds) {
    std::string amount = seconds < 1 ? fixedText(seconds, 1) : numberText(std::ceil(seconds));
    return "timed out after " + amount + " s";
}

// The field goes in front of the path for reading but not into the result's key: with field "data"
// and path "cpu", "data.cpu" is read and stored under the source's key plus ".cpu". whole asks for
// the value at the field itself, stored under the bare key.
ScreenDataFetcher::Values ScreenDataFetcher::values(const CustomScreen::DataSource& source,
                                                    std::string_view bytes,
                                                    const std::optional<std::string>& field,
                                                    const std::set<std::string>& paths,
                                                    bool whole) {
    Values result;
    if (whole) {
        auto v = value(bytes, field);
        result[source.key] = v.ok() ? KeyResult(v.value()) : KeyResult(v.error());
    }
    for (const auto& path : paths) {
        auto v = value(bytes, field ? *field + "." + path : path);
        result[source.key + "." + path] = v.ok() ? KeyResult(v.value()) : KeyResult(v.error());
    }
    if (source.decimals) {
        for (auto& [key, entry] : result) {
            // Failures stay untouched; only texts are rounded.
            if (auto* text = std::get_if<std::string>(&entry)) {
                *text = applyDecimals(*text, source.decimals);
            }
        }
    }
    return result;
}

// The callbacks copy the source and paths, since the caller's references may be gone when the
// result arrives, and they do not hold the fetcher itself.
TaskHandle ScreenDataFetcher::fetch(const CustomScreen::DataSource& source,
                                    const std::set<std::string>& paths, bool whole,
                                    std::function<void(FetchResult)> done) {
    if (const auto* shell = std::get_if<CustomScreen::DataSource::Shell>(&source.kind)) {
        return runShellOutput(shell->command, shellTimeout_,
                              [source, paths, whole, done](Result<std::string, Failure> output) {
                                  if (!output.ok()) return done(fail(output.error()));
                                  // A command has no field of its own, so paths start at the top
                                  // of its output.
                                  done(values(source, output.value(), std::nullopt, paths, whole));
                              });
    }
    if (const auto* url = std::get_if<CustomScreen::DataSource::Url>(&source.kind)) {
        return fetchURL(
            url->address, url->headers,
            [source, field = url->field, paths, whole, done](Result<std::string, Failure> body) {
                if (!body.ok()) return done(fail(body.error()));
                done(values(source, body.value(), field, paths, whole));
            });
    }
    // This has to come before std::get below, which throws for a variant that holds another kind.
    if (std::holds_alternative<CustomScreen::DataSource::Push>(source.kind)) {
        done(fail(Failure{"a push source is not fetched"}));
        return {};
    }
    BuiltinSource builtin = std::get<BuiltinSource>(source.kind);
    return builtins_.read(
        builtin, [source, builtin, paths, whole, done](Result<BuiltinReading, Failure> reading) {
            if (!reading.ok()) return done(fail(reading.error()));
            Values result;
            if (whole) result[source.key] = applyDecimals(reading->main, source.decimals);
            for (const auto& path : paths) {
                // Matched as one exact key: a dot in the path is not walked step by step as it is
                // in JSON.
                auto found = reading->subValues.find(path);
                if (found == reading->subValues.end()) {
                    result[source.key + "." + path] =
                        Failure{std::string(rawValue(builtin)) + " has no " + inQuotes(path)};
                } else {
                    result[source.key + "." + path] = applyDecimals(found->second, source.decimals);
                }
            }
            done(std::move(result));
        });
}

// The source's own headers travel in originHeaders, apart from the two fixed ones. Only a status
// from 200 to 299 yields the body; a request that got no response fails with the client's message.
TaskHandle ScreenDataFetcher::fetchURL(const std::string& url,
                                       const std::map<std::string, std::string>& headers,
                                       std::function<void(Result<std::string, Failure>)> done) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"},
                       {"User-Agent", userAgent() + " (custom screen)"}};
    for (const auto& [name, headerValue] : headers)
        request.originHeaders.emplace_back(name, headerValue);
    return http_.get(std::move(request), [done](Result<HttpResponse, HttpError> response) {
        if (!response.ok()) return done(fail(Failure{response.error().message}));
        if (response->status < 200 || response->status > 299) {
            return done(fail(Failure{"HTTP " + std::to_string(response->status)}));
        }
        done(std::move(response->body));
    });
}

// Hands on the whole output of a command that ended with status 0, for values() to take apart.
// Failure to start is reported through done before this returns, with an empty handle.
TaskHandle ScreenDataFetcher::runShellOutput(
    const std::string& command, double timeout,
    std::function<void(Result<std::string, Failure>)> done) {
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", command};
    request.environment = shellEnvironment();
    request.timeout = secondsDuration(timeout);
    request.killGrace = std::chrono::seconds(1);
    request.outputLimit = plainTextLimit;
    // Files, not pipes: a background child that keeps its output open does not
    // hold up the result.
    request.outputFiles = "tarn-source-" + UUID::random().uuidString();
    // A background child must not outlive the command, nor may a flood of
    // output fill the disk: twice what is read back may be written.
    request.endGroupOnExit = true;
    request.fileSizeLimit = 2 * plainTextLimit;
    auto started = processes_.run(std::move(request), [timeout, done](ProcessResult result) {
        // Tested before the status, so a run that was stopped is reported as a timeout whatever
        // status it ended with.
        if (result.timedOut) return done(fail(Failure{timeoutMessage(timeout)}));
        if (result.status() != 0) {
            // The first line of the error output that is not blank is added to the message: "exit
            // 2: no such file", or "exit status 2" when there is none.
            auto line = firstLine(unicode::stringFromUTF8Data(result.errorOutput));
            std::string status = std::to_string(result.status());
            return done(
                fail(Failure{line ? "exit " + status + ": " + *line : "exit status " + status}));
        }
        std::string output = unicode::stringFromUTF8Data(result.output);
        // firstLine() only tests for something other than white space here; the output is passed
        // on uncut, because JSON may span several lines.
        if (!firstLine(output)) return done(fail(Failure{"printed nothing"}));
        done(std::move(output));
    });
    // The callback above took a copy of done, so it can still be called here.
    if (!started.ok()) {
        if (started.error().outputFile) {
            done(fail(Failure{"could not create a temporary file for the command's output"}));
            return {};
        }
        done(fail(Failure{"could not start /bin/sh: " + started.error().reason()}));
        return {};
    }
    return std::move(started.value());
}

}  // namespace tarn
