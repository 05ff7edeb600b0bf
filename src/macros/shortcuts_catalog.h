#pragma once
// The names of the user's Shortcuts for the pickers of the editors, read from
// the Shortcuts tool. A listing that fails leaves the names it could read
// (usually none); one that hangs is stopped after kListingTimeLimit.
#include <memory>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/signal.h"
#include "macros/desktop_action_runner.h"

namespace tarn {

class ShortcutsCatalog {
public:
    static constexpr Duration kListingTimeLimit = std::chrono::seconds(10);

    explicit ShortcutsCatalog(DesktopActionRunner& runner);
    ~ShortcutsCatalog();
    ShortcutsCatalog(const ShortcutsCatalog&) = delete;
    ShortcutsCatalog& operator=(const ShortcutsCatalog&) = delete;

    // In display order: localized, case-insensitive.
    const std::vector<std::string>& names() const { return names_; }
    bool isLoading() const { return isLoading_; }
    // Reads the names again unless a reading is under way; returns at once.
    void load();

    // Only when the list differs from the one before.
    Signal<> onNamesChange;
    Signal<> onLoadingChange;

private:
    void finished(const std::string& output);

    DesktopActionRunner& runner_;
    std::vector<std::string> names_;
    bool isLoading_ = false;
    // Ends the listing's callback with the catalogue.
    LifetimeGuard guard_;
};

}  // namespace tarn
