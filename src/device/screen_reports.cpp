/*
 * Reads a screen file, parses it and answers a command with lines of text. Both commands begin
 * with the same read-and-parse step and give up with one message when it yields nothing. They
 * differ in what makes the answer not ok: check goes by whether the parser produced a screen,
 * cells by whether any issue is an error. No state is kept between calls.
 */
#include "device/screen_reports.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/files.h"
#include "screens/screen_parser.h"

namespace tarn::ScreenReports {
namespace {

using Reply = NotifyChannel::Reply;
constexpr int kDeviceNodeLimit = 108;

struct Parsed {
    std::filesystem::path path;
    std::string file;  // with its extension
    ScreenParser::Result result;
};

// None when the file cannot be read; the path must be absolute, since the
// app's working folder is not the caller's.
std::optional<Parsed> readAndParse(const std::string& text) {
    const std::filesystem::path path(text);
    if (text.empty() || !path.is_absolute()) return std::nullopt;
    auto bytes = files::readRegular(path, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    Parsed parsed{path, path.filename().string(), {}};
    // The parser gets the name twice: for /tmp/home.json these are "home" and "home.json".
    parsed.result = ScreenParser::parse(*bytes, path.stem().string(), parsed.file);
    return parsed;
}

Reply unreadable(const std::string& text) {
    return {.ok = false, .message = "could not read " + text};
}

// An issue with the path "grid" reads "home.json: error: grid: " and then its message; with an
// empty path that part and its colon are left out.
std::string findingLine(const std::string& file, const ScreenIssue& issue) {
    std::string line = file + ": ";
    line += issue.severity == ScreenIssue::Severity::error ? "error" : "warning";
    line += ": ";
    if (!issue.path.empty()) line += issue.path + ": ";
    return line + issue.message;
}

}  // namespace

Reply check(const std::string& text) {
    auto parsed = readAndParse(text);
    if (!parsed) return unreadable(text);
    const std::string& file = parsed->file;
    std::vector<std::string> lines;
    // The findings go in before the screen is tested, so a file that yields no screen still tells
    // why.
    for (const ScreenIssue& issue : parsed->result.issues) lines.push_back(findingLine(file, issue));
    const auto& screen = parsed->result.screen;
    if (!screen) return {.ok = false, .lines = std::move(lines)};

    // std::set orders by bytes, which for UTF-8 is the order of code points.
    std::set<std::string> sheets;
    // A sheet that several sprites share is looked up, and reported, once.
    for (const auto& sprite : screen->spriteSheets()) sheets.insert(sprite.sheet);
    const auto folder = parsed->path.parent_path();
    for (const std::string& sheet : sheets) {
        std::error_code ec;
        // This form of exists does not throw; a lookup that fails counts as a missing sheet.
        if (!std::filesystem::exists(folder / sheet, ec))
            lines.push_back(file + ": warning: sprite sheet " + sheet + " is not beside the file");
    }
    lines.push_back(file + ": ok: \u201c" + screen->title + "\u201d, " +
                    std::to_string(screen->widgets.size()) + " widgets, " +
                    std::to_string(screen->nodeCount()) + " of " +
                    std::to_string(kDeviceNodeLimit) + " nodes");
    if (screen->grid) lines.push_back("  grid " + screen->grid->description());
    for (const auto& permission : screen->permissions())
        lines.push_back("  " + permission.title + ": " + permission.detail);
    // A missing sheet is a warning and does not change ok.
    return {.ok = true, .lines = std::move(lines)};
}

Reply cells(const std::string& text) {
    auto parsed = readAndParse(text);
    if (!parsed) return unreadable(text);
    std::vector<std::string> lines;
    const auto& screen = parsed->result.screen;
    if (screen && screen->grid) lines.push_back("grid " + screen->grid->description());
    for (const auto& placement : parsed->result.placements)
        lines.push_back(placement.description());
    bool failed = false;
    for (const ScreenIssue& issue : parsed->result.issues) {
        // Warnings are left out here, so they neither show nor make the answer fail.
        if (issue.severity != ScreenIssue::Severity::error) continue;
        lines.push_back(findingLine(parsed->file, issue));
        failed = true;
    }
    return {.ok = !failed, .lines = std::move(lines)};
}

}  // namespace tarn::ScreenReports
