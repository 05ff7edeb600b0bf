#pragma once
// Produces the raw values of one data source of a custom screen: a shell
// command's output, a web body or a built-in reading, turned into one text
// for the source and one for each dotted path the screen reads below it.
// Keeps no state between calls; every answer comes back on the main thread.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/scheduler.h"
#include "platform/http_client.h"
#include "platform/process_runner.h"
#include "screens/custom_screen.h"

namespace tarn {

class BuiltinReader;

class ScreenDataFetcher {
public:
    struct Failure {
        std::string message;
        bool operator==(const Failure&) const = default;
    };
    // Value key to its text or its own failure.
    using KeyResult = std::variant<std::string, Failure>;
    using Values = std::map<std::string, KeyResult>;
    using FetchResult = Result<Values, Failure>;

    static constexpr const char* shellPath =
        "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

    ScreenDataFetcher(ProcessRunner& processes, HttpClient& http, BuiltinReader& builtins,
                      double shellTimeout = 10);

    double shellTimeout() const { return shellTimeout_; }

    TaskHandle fetch(const CustomScreen::DataSource& source, const std::set<std::string>& paths,
                     bool whole, std::function<void(FetchResult)> done);

    TaskHandle fetchURL(const std::string& url, const std::map<std::string, std::string>& headers,
                        std::function<void(Result<std::string, Failure>)> done);
    TaskHandle runShellOutput(const std::string& command, double timeout,
                              std::function<void(Result<std::string, Failure>)> done);

    static Values values(const CustomScreen::DataSource& source, std::string_view bytes,
                         const std::optional<std::string>& field,
                         const std::set<std::string>& paths, bool whole);
    static Result<std::string, Failure> value(std::string_view bytes,
                                              const std::optional<std::string>& path);
    static std::optional<std::string> firstLine(std::string_view text);
    // The text cut at every line break (LF, VT, FF, CR, NEL, LS, PS); empty
    // lines are dropped.
    static std::vector<std::string> splitLines(std::string_view text);
    static std::string applyDecimals(const std::string& text, std::optional<int> decimals);
    // "timed out after 0.5 s", "timed out after 3 s" for 2.2 seconds.
    static std::string timeoutMessage(double seconds);

private:
    ProcessRunner& processes_;
    HttpClient& http_;
    BuiltinReader& builtins_;
    double shellTimeout_;
};

// One measurement of a built-in source: the main text and its named sub-values.
struct BuiltinReading {
    std::string main;
    std::map<std::string, std::string> subValues;
    bool operator==(const BuiltinReading&) const = default;
};

class BuiltinReader {
public:
    using Completion = std::function<void(Result<BuiltinReading, ScreenDataFetcher::Failure>)>;
    virtual ~BuiltinReader() = default;
    // `done` runs on the main thread, unless the handle was cancelled first.
    virtual TaskHandle read(BuiltinSource source, Completion done) = 0;
};

}  // namespace tarn
