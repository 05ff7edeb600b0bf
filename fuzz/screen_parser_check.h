#pragma once
// The property the screen file reader is fuzzed for, shared with the test
// that replays the saved corpus: reading any bytes never crashes, every
// finding names the file and has a message, only whole-file findings (and a
// top-level key "") have no path, and a screen comes back exactly when no finding is an error.
#include <string>
#include <string_view>

#include "screens/screen_parser.h"

namespace tarn {

// Empty when the property holds, else what went wrong.
inline std::string screenParserProblem(std::string_view bytes) {
    const auto result = ScreenParser::parse(bytes, "fuzz", "fuzz.json");
    bool anyError = false;
    for (const auto& issue : result.issues) {
        if (issue.file != "fuzz.json") return "an issue names another file: " + issue.text();
        if (issue.message.empty()) return "an issue without a message at " + issue.path;
        // A top-level key "" is named by the empty path too.
        if (issue.path.empty() && issue.message.rfind("not valid JSON: ", 0) != 0 &&
            issue.message != "the file must hold a JSON object with \"widgets\"" &&
            issue.message.rfind("is not a setting here", 0) != 0) {
            return "an issue without a path: " + issue.message;
        }
        anyError |= issue.severity == ScreenIssue::Severity::error;
    }
    if (result.screen.has_value() == anyError)
        return "screen returned despite errors, or kept back without one";
    for (const auto& placement : result.placements) {
        if (placement.path.empty()) return "a placement without a path";
    }
    return {};
}

}  // namespace tarn
