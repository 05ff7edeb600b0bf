#pragma once
// The macro keys pane, for now its frame: the key area and an inspector column
// whose visibility is kept in "macros.inspectorShown" (on when unset) and
// switched by the inspector toggle, which the pane offers for the window's
// toolbar among its actions(). It holds the window's undo history weakly.
#include <QWidget>
#include <memory>
#include <string_view>

namespace tarn {

class DeviceManager;
class InspectorToggle;
class UndoManager;

class MacrosView : public QWidget {
public:
    static constexpr std::string_view inspectorShownKey = "macros.inspectorShown";

    MacrosView(DeviceManager& manager, std::weak_ptr<UndoManager> undo, QWidget* parent = nullptr);

    bool isInspectorShown() const;
    void setInspectorShown(bool shown);
    InspectorToggle& inspectorToggle() const { return *toggle_; }
    QWidget& inspector() const { return *inspector_; }

private:
    DeviceManager& manager_;
    std::weak_ptr<UndoManager> undo_;
    QWidget* inspector_ = nullptr;
    InspectorToggle* toggle_ = nullptr;
};

}  // namespace tarn
