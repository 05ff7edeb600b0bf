#pragma once
// The rows of the Show Screen action's page picker: "Choose Screen" for no
// page, the stored name marked " (missing)" when no offered page has it (so a
// key whose screen went away still shows what it points at), then the offered
// pages by title. A name that differs from an offered page only in letter
// case adds no row and selects nothing.
#include <functional>
#include <string>
#include <vector>

#include "pages/device_screen.h"

namespace tarn {

struct ScreenPickerRow {
    std::string title;
    // What choosing the row stores: a page's key, or "" for no page.
    std::string identifier;

    bool operator==(const ScreenPickerRow&) const = default;
};

struct ScreenPickerRows {
    std::vector<ScreenPickerRow> rows;
    // The row whose identifier is the name as written; -1 for none.
    int selected = -1;

    bool operator==(const ScreenPickerRows&) const = default;
};

inline constexpr std::string_view kChooseScreenTitle = "Choose Screen";

ScreenPickerRows screenPickerRows(const std::string& name, const std::vector<DeviceScreen>& choices,
                                  const std::function<std::string(const DeviceScreen&)>& title);

}  // namespace tarn
