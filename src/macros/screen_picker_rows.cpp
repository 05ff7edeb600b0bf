/*
 * Builds the picker's rows in a fixed order and then looks for the one to select.
 */
#include "macros/screen_picker_rows.h"

#include <algorithm>

#include "base/unicode.h"

namespace tarn {

ScreenPickerRows screenPickerRows(const std::string& name, const std::vector<DeviceScreen>& choices,
                                  const std::function<std::string(const DeviceScreen&)>& title) {
    ScreenPickerRows out;
    out.rows.push_back({std::string(kChooseScreenTitle), ""});
    const bool offered = std::any_of(choices.begin(), choices.end(), [&](const DeviceScreen& s) {
        return unicode::equalsIgnoringCase(s.key(), name);
    });
    if (!name.empty() && !offered) out.rows.push_back({name + " (missing)", name});
    for (const DeviceScreen& screen : choices) out.rows.push_back({title(screen), screen.key()});
    // Runs after all rows are in place, so an empty name finds the first row. If several rows
    // share the identifier, the last of them is selected.
    for (size_t i = 0; i < out.rows.size(); ++i)
        if (out.rows[i].identifier == name) out.selected = static_cast<int>(i);
    return out;
}

}  // namespace tarn
