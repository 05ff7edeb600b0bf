#pragma once
// Two small form controls that read and write through their caller's
// binding and know nothing of the document: the text size out of a list
// ("Default" is none) and the left, centre or right alignment. refresh()
// shows the binding's value again without writing it back.
#include <QWidget>
#include <optional>
#include <vector>

#include "screens/custom_screen.h"
#include "views/binding.h"

class QButtonGroup;
class QComboBox;

namespace tarn {

class SizePicker : public QWidget {
public:
    SizePicker(Binding<std::optional<int>> size, std::vector<int> sizes, QWidget* parent = nullptr);
    // A size the list lacks selects no choice.
    void refresh();
    QComboBox& choices() const { return *choices_; }

private:
    Binding<std::optional<int>> size_;
    std::vector<int> sizes_;
    QComboBox* choices_;
};

class AlignmentPicker : public QWidget {
public:
    explicit AlignmentPicker(Binding<CustomScreen::Alignment> alignment, QWidget* parent = nullptr);
    void refresh();
    QButtonGroup& segments() const { return *segments_; }

private:
    Binding<CustomScreen::Alignment> alignment_;
    QButtonGroup* segments_;
};

}  // namespace tarn
