#pragma once
// The Show Screen action's page picker, bound to the stored screen name. Its
// rows come from the navigator's offered pages and titles (see
// screenPickerRows); each item carries what choosing it stores. Follows the
// device's fields, the screen files and their approvals in place; the host
// calls refresh() when the name changes under it.
#include <QComboBox>
#include <string>

#include "base/signal.h"
#include "macros/screen_picker_rows.h"
#include "views/binding.h"

namespace tarn {

class CustomScreenStore;
class ScreenNavigator;
struct DeviceState;

class ScreenPicker : public QComboBox {
public:
    // The picker's title, for the host's row.
    static QString title() { return QStringLiteral("Screen"); }

    // What the rows come from and follow.
    struct Sources {
        const DeviceState& fields;
        ScreenNavigator& navigator;
        CustomScreenStore& screens;
    };

    ScreenPicker(Sources sources, Binding<std::string> name, QWidget* parent = nullptr);

    void refresh();

private:
    void choose(int index);

    Sources sources_;
    Binding<std::string> name_;
    ScreenPickerRows rows_;
    Connection stateChanged_;
    Connection screensChanged_;
    Connection approvalsChanged_;
};

}  // namespace tarn
