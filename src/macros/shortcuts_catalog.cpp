/*
 * Runs the listing command, splits its output into one name per line, and signals when the sorted
 * list or the loading state changes.
 */
#include "macros/shortcuts_catalog.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "base/unicode.h"

namespace tarn {
namespace {

void sortForDisplay(std::vector<std::string>& names) {
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    // The collation yields indices rather than strings, so the names are copied out in that order.
    for (size_t i : unicode::localizedCaseInsensitiveOrder(names)) sorted.push_back(names[i]);
    names = std::move(sorted);
}

}  // namespace

ShortcutsCatalog::ShortcutsCatalog(DesktopActionRunner& runner) : runner_(runner) {}

ShortcutsCatalog::~ShortcutsCatalog() {
    guard_.end();
}

void ShortcutsCatalog::load() {
    if (isLoading_) return;
    // Set before the signal, so a listener that calls load again returns at once.
    isLoading_ = true;
    onLoadingChange();
    runner_.runShortcuts(
        {"list"},
        [this, life = guard_.lifetime()](DesktopActionRunner::ProcessOutput result) {
            if (life.alive()) finished(result.output);
        },
        kListingTimeLimit);
}

void ShortcutsCatalog::finished(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    sortForDisplay(names);
    if (names != names_) {
        names_ = std::move(names);
        onNamesChange();
    }
    // Cleared after the names are in place, so a listener told that loading ended reads the new
    // list.
    isLoading_ = false;
    onLoadingChange();
}

}  // namespace tarn
