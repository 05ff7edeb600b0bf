#pragma once
// The toolbar's page picker: a pull-down titled with the page the device
// shows, listing under "Show on Tarn" every page it may show, the active one
// checked. Choosing a page asks the navigator to show it; the check then
// follows the page actually on show, whether or not the request was taken.
// Disabled unless the device is connected. Follows the device's fields as
// they change.
#include <QToolButton>
#include <vector>

#include "base/signal.h"
#include "device/screen_navigator.h"

class QActionGroup;
class QMenu;

namespace tarn {

struct DeviceState;

class ToolbarScreenPicker : public QToolButton {
public:
    ToolbarScreenPicker(const DeviceState& fields, ScreenNavigator& navigator,
                        QWidget* parent = nullptr);

    // The page rows, in menu order.
    QList<QAction*> rows() const;

private:
    void update();
    void rebuildRows();
    void syncCheck();

    const DeviceState& fields_;
    ScreenNavigator& navigator_;
    QMenu* menu_ = nullptr;
    QActionGroup* group_ = nullptr;
    std::vector<ScreenNavigator::TitledScreen> choices_;
    Connection changed_, screenChanged_;
};

}  // namespace tarn
