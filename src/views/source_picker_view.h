#pragma once
// The source picker a value field pops up beside its insert button: five tabs
// (This Screen, Built-in, Web, Command, Pushed) and the interval row. It
// changes the document only through the model's addSource and hands the
// reference text to `insert`. Each tab's fields and sample live with the tab:
// leaving it discards them; its tries go on and their results are dropped.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "editor/source_picker.h"

class QComboBox;
class QLineEdit;
class QTabBar;
class QVBoxLayout;

namespace tarn {

class ScreenEditorModel;

class SourcePickerView : public QWidget {
public:
    static constexpr int kWidth = 520;

    SourcePickerView(ScreenEditorModel& model, SourceTries& tries, SourcePicker::Insert insert,
                     QWidget* parent = nullptr);
    ~SourcePickerView() override;

    // Shows the picker as a popup beside the anchor's trailing edge (its
    // leading edge when the screen has no room), sized to its content.
    void popUp(QWidget* anchor);

    SourcePicker& picker() { return picker_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showTab(SourcePicker::Tab tab);
    QWidget* makeTab(SourcePicker::Tab tab);

    SourcePicker picker_;
    QPointer<QWidget> anchor_;
    ScreenEditorModel& model_;
    SourceTries& tries_;
    QTabBar* tabs_;
    QVBoxLayout* content_;
    QWidget* page_ = nullptr;
    QWidget* intervalRow_;
    QLineEdit* every_;
    QComboBox* decimals_;
};

}  // namespace tarn
