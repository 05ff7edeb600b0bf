#pragma once
// What a screen file's row in the Custom Screens pane shows and offers,
// worked out without a toolkit from the file's report, its parsed screen, the
// approvals, the page on the device and the failing data sources. The row
// widget draws it; the review sheet's texts switch with the approval.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages/device_screen.h"
#include "screens/custom_screen.h"
#include "screens/custom_screen_store.h"

namespace tarn {

class ScreenTrust;

enum class RowColor { secondary, orange, red };

// One line under the row.
struct ScreenFileRowNote {
    std::string text;
    std::string symbol;
    RowColor color = RowColor::secondary;
    bool operator==(const ScreenFileRowNote&) const = default;
};

// A data source whose last fetch failed: its key and the fetcher's message.
using SourceFailure = std::pair<std::string, std::string>;

struct ScreenFileRowModel {
    std::string fileName;
    std::string title;  // the screen's title, else the file name
    std::string statusSymbol;
    RowColor statusColor = RowColor::secondary;
    std::string statusHelp;  // empty: no help text
    // What a screen reader reads for the icon: the state it shows.
    std::string statusName;
    // The parsed screen while it waits for the user's approval.
    std::optional<CustomScreen> pendingScreen;
    bool isOnDevice = false;
    std::string detail;
    // The detail as shown: prefixed while pending, and then orange.
    std::string detailLine;
    std::vector<ScreenFileRowNote> notes;
    std::string allowHelp;  // of "Allow…", shown only while pending
    std::string editHelp;
    std::string actionsLabel;
};

// `screen`: the store's parsed screen for the file, or null.
ScreenFileRowModel screenFileRow(const CustomScreenStore::FileReport& report,
                                 const CustomScreen* screen, const ScreenTrust& trust,
                                 const DeviceScreen& activeScreen,
                                 const std::vector<SourceFailure>& failures);

// The failures the data sources hold for a file's screen, by key.
std::vector<SourceFailure> sourceFailures(
    const std::map<std::string, std::map<std::string, std::string>>& failures,
    const std::string& fileName);

// The file name less its extension: the screen's id.
std::string screenIDOfFile(const std::string& fileName);

// The items of a row's actions menu, in order; dividers are items of their own.
struct ScreenFileAction {
    enum class Kind { showOnDevice, review, divider, edit, editAsText, duplicate, reveal, trash };
    Kind kind = Kind::divider;
    std::string title;
    std::string symbol;
    bool enabled = true;
    bool destructive = false;
    bool operator==(const ScreenFileAction&) const = default;
};

std::vector<ScreenFileAction> screenFileActions(const CustomScreenStore::FileReport& report,
                                                const CustomScreen* screen,
                                                const ScreenTrust& trust);

// The review sheet's texts in its two forms.
struct ScreenPermissionsTexts {
    bool approved = false;
    std::string title;
    std::string explanation;
};
ScreenPermissionsTexts screenPermissionsTexts(const CustomScreen& screen, const ScreenTrust& trust);
// "terminal", "network" or "hand.tap".
std::string permissionSymbol(CustomScreen::Permission::Kind kind);

}  // namespace tarn
