#pragma once
// Applications chosen as their desktop files in a file dialog that starts in
// the first XDG applications folder. A file stands for the application with
// its desktop file id when it lies in one of the application folders and is
// an Application entry; any other file gives an empty id.
#include <filesystem>

#include "platform/app_chooser.h"

class QWidget;

namespace tarn {

class FileDialogAppChooser : public AppChooser {
public:
    explicit FileDialogAppChooser(QWidget* parent = nullptr) : parent_(parent) {}

    std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) override;

    // The entry's Name without ".app"; the file's name without ".desktop"
    // when the entry has none.
    static ChosenApp appAt(const std::filesystem::path& file);

private:
    QWidget* parent_;
};

}  // namespace tarn
