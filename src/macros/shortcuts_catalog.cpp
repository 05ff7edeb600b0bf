#include "macros/shortcuts_catalog.h"

#include <unicode/coll.h>

#include <algorithm>
#include <sstream>
#include <string_view>

namespace tarn {
namespace {

void sortForDisplay(std::vector<std::string>& names) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // The C locale's collation orders by code, capitals first: not what a reader expects.
    if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        std::stable_sort(names.begin(), names.end());
        return;
    }
    // Secondary strength: letter case does not count, accents do.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, error) == UCOL_LESS;
    });
}

}  // namespace

ShortcutsCatalog::ShortcutsCatalog(MacActionRunner& runner) : runner_(runner) {}

ShortcutsCatalog::~ShortcutsCatalog() {
    *alive_ = false;
}

void ShortcutsCatalog::load() {
    if (isLoading_) return;
    isLoading_ = true;
    onLoadingChange();
    runner_.runShortcuts(
        {"list"},
        [this, alive = alive_](MacActionRunner::ProcessOutput result) {
            if (*alive) finished(result.output);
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
    isLoading_ = false;
    onLoadingChange();
}

}  // namespace tarn
