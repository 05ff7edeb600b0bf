#pragma once
// Table rows for the screen file reader: a small screen file and the exact
// findings it must give, in order.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "screens/screen_parser.h"

namespace tarn::testing_rows {

struct Finding {
    std::string path;
    std::string message;
    ScreenIssue::Severity severity = ScreenIssue::Severity::error;
    bool operator==(const Finding&) const = default;
};

inline Finding E(std::string path, std::string message) {
    return {std::move(path), std::move(message), ScreenIssue::Severity::error};
}
inline Finding W(std::string path, std::string message) {
    return {std::move(path), std::move(message), ScreenIssue::Severity::warning};
}

inline std::ostream& operator<<(std::ostream& out, const Finding& f) {
    return out << (f.severity == ScreenIssue::Severity::error ? "E " : "W ") << f.path << ": "
               << f.message;
}

struct Row {
    std::string name;
    std::string json;
    std::vector<Finding> expected;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name;
}

inline std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

inline std::vector<Finding> findings(const ScreenParser::Result& result) {
    std::vector<Finding> out;
    for (const auto& issue : result.issues)
        out.push_back({issue.path, issue.message, issue.severity});
    return out;
}

inline ScreenParser::Result parseScreen(std::string_view json) {
    return ScreenParser::parse(json, "screen", "screen.json");
}

// Checks one row: the findings, and that a screen comes back exactly when no
// finding is an error.
inline void expectRow(const Row& row) {
    SCOPED_TRACE(row.json);
    const auto result = parseScreen(row.json);
    EXPECT_EQ(findings(result), row.expected);
    bool anyError = false;
    for (const auto& f : row.expected) anyError |= f.severity == ScreenIssue::Severity::error;
    EXPECT_EQ(result.screen.has_value(), !anyError);
    for (const auto& issue : result.issues) EXPECT_EQ(issue.file, "screen.json");
}

// Sources every widget row may read, and a last widget that reads them all so
// that none is reported unused.
inline const std::string kRowSources =
    R"({"cpu": {"shell": "echo 1"}, "online": {"push": "online"}, "weather": {"url": "https://example.com/w"}})";
inline const std::string kReaderWidget =
    R"({"type": "text", "x": 0, "y": 260, "text": "{{cpu}}{{online}}{{weather}}"})";

// A file whose first widget entry is `entry`.
inline std::string widgetFile(const std::string& entry) {
    return R"({"sources": )" + kRowSources + R"(, "widgets": [)" + entry + ", " + kReaderWidget +
           "]}";
}

inline const std::string kColorMessage =
    "must be \"#RRGGBB\" or a design color: accent, accent-fill, bg, border, down, surface, "
    "surface-alt, text, text-dim, text-mute, up";

// A row whose file holds `entry` as its first widget (see widgetFile).
inline Row widgetRow(std::string name, const std::string& entry, std::vector<Finding> expected) {
    return {std::move(name), widgetFile(entry), std::move(expected)};
}

inline std::string unusedMessage() {
    return "is not used by any widget, so it is never fetched";
}

}  // namespace tarn::testing_rows
