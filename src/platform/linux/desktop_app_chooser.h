#pragma once
// Applications chosen from a list of the installed ones, each shown by the
// name and icon of its desktop entry, and given back with its desktop file
// id and that name.
#include <string>
#include <vector>

#include "platform/app_chooser.h"

class QWidget;

namespace tarn {

class DesktopAppChooser : public AppChooser {
public:
    explicit DesktopAppChooser(QWidget* parent = nullptr) : parent_(parent) {}

    std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) override;

    struct Entry {
        ChosenApp app;
        std::string icon;  // the entry's Icon: a theme name or an absolute path
        bool operator==(const Entry&) const = default;
    };
    // The applications a menu would show, by name: the first entry of each
    // desktop file id in the XDG application folders, less the hidden ones,
    // those kept out of menus and those whose TryExec program is missing.
    // The name is the entry's Name without ".app", else the id.
    static std::vector<Entry> applications();

private:
    QWidget* parent_;
};

}  // namespace tarn
