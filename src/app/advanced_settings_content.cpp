/*
 * Turns the app's state into the plain strings and rows the Advanced tab shows, with no widget and
 * nothing kept between calls. The tool row and the failure text are each picked from a status or a
 * finished run. For trusted screens the approval map decides which rows exist, and the store adds
 * only their details.
 */
#include "app/advanced_settings_content.h"

#include <algorithm>

#include "platform/process_runner.h"
#include "screens/custom_screen_store.h"

namespace tarn {
namespace {

constexpr int kTrustedDetailLines = 4;
constexpr int kDismissedStatus = 126;

}  // namespace

std::string accessibilityDetail(bool inCall) {
    return inCall ? "Teams call in progress" : "For Microsoft Teams calls";
}

CommandLineToolRow commandLineToolRow(const CommandLineToolInstaller::Status& status,
                                      const std::filesystem::path& link) {
    using Kind = CommandLineToolInstaller::Status::Kind;
    switch (status.kind) {
        case Kind::notInstalled:
            return {"Not installed", "Install…", true};
        case Kind::installed:
            return {"Installed at " + link.string(), "Remove", false};
        case Kind::occupied:
            break;
    }
    // An occupied link leaves the switch for here. Both rows install over what is there; only the
    // text depends on whether a target is known.
    if (status.by) return {link.string() + " points to " + *status.by, "Replace…", true};
    return {link.string() + " is another file", "Replace…", true};
}

std::optional<std::string> privilegedRunFailure(const ProcessResult& result) {
    if (result.succeeded() || result.exitStatus == kDismissedStatus) return std::nullopt;
    const std::string& text = result.errorOutput;
    size_t start = 0;
    while (start < text.size()) {
        // The last line may have no line break: find then gives npos, min makes it the text's
        // length, and end + 1 ends the loop.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t\r");
        // Blank lines are passed over, so "\n  denied\r\n" gives "denied".
        if (first != std::string::npos) {
            line.erase(line.find_last_not_of(" \t\r") + 1);
            return line.substr(first);
        }
        start = end + 1;
    }
    return kLinkNotMade;
}

std::vector<TrustedScreenRow> trustedScreenRows(const std::map<std::string, std::string>& approved,
                                                const CustomScreenStore& store) {
    // std::string keys compare as unsigned bytes, so the map is already in
    // scalar order (unlike UTF-16 order, which puts U+10000 and up before U+E000).
    std::vector<TrustedScreenRow> rows;
    rows.reserve(approved.size());
    for (const auto& [identifier, fingerprint] : approved) {
        TrustedScreenRow row{identifier, identifier + ".json", {}};
        if (const CustomScreen* screen = store.screen(identifier)) {
            std::string joined;
            for (const auto& permission : screen->permissions()) {
                if (!joined.empty()) joined += '\n';
                joined += permission.detail;
            }
            // A detail may hold line breaks of its own: the limit counts lines.
            size_t end = 0;
            // Each turn moves end to the next line break. Five lines "a\nb\nc\nd\ne" give 1, 3, 5,
            // 7 and keep "a\nb\nc\nd"; with four lines or fewer end becomes npos and all is kept.
            for (int line = 0; line < kTrustedDetailLines && end != std::string::npos; ++line)
                end = joined.find('\n', line == 0 ? 0 : end + 1);
            row.details = end == std::string::npos ? joined : joined.substr(0, end);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tarn
