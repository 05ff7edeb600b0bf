/*
 * Keeps a combo box in step with a stored screen name and the pages on offer. Outside changes lead
 * to refresh(), which works out the rows anew; a user's choice goes through choose(), which stores
 * the row's identifier and then refreshes from what was really stored.
 */
#include "views/screen_picker.h"

#include <QSignalBlocker>

#include "device/device_state.h"
#include "device/screen_navigator.h"
#include "platform/linux/qt_text.h"
#include "screens/custom_screen_store.h"
#include "views/pane_kit.h"

namespace tarn {

ScreenPicker::ScreenPicker(Sources sources, Binding<std::string> name, QWidget* parent)
    : QComboBox(parent), sources_(sources), name_(std::move(name)) {
    setAccessibleName(title());
    letNarrow(*this);
    // activated fires only on the user's choice, not on setCurrentIndex(), so refresh() cannot
    // store anything.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
    auto follow = [this] { refresh(); };
    stateChanged_ = sources_.fields.onChange.connect(follow);
    screensChanged_ = sources_.screens.onAnyChange.connect(follow);
    approvalsChanged_ = sources_.screens.trust().onChange.connect(follow);
    refresh();
}

void ScreenPicker::refresh() {
    ScreenNavigator& navigator = sources_.navigator;
    ScreenPickerRows rows =
        screenPickerRows(name_.get(), navigator.screenChoices(),
                         [&](const DeviceScreen& screen) { return navigator.screenTitle(screen); });
    // Refilling would otherwise emit index changes that listeners could take for a choice.
    const QSignalBlocker blocker(this);
    if (rows.rows != rows_.rows || count() != static_cast<int>(rows.rows.size())) {
        clear();
        for (const ScreenPickerRow& row : rows.rows) addItem(qs(row.title), qs(row.identifier));
    }
    // Also puts back a row the host did not store.
    if (currentIndex() != rows.selected) setCurrentIndex(rows.selected);
    rows_ = std::move(rows);
}

void ScreenPicker::choose(int index) {
    // Guards the lookup below: -1 stands for no item.
    if (index < 0 || index >= static_cast<int>(rows_.rows.size())) return;
    name_.set(rows_.rows[static_cast<size_t>(index)].identifier);
    refresh();
}

}  // namespace tarn
