/*
 * Lets the user pick desktop files in a file dialog and turns each into a name and a desktop file
 * id. The id depends on where the file lies: its folder is resolved and compared with each
 * application folder in turn, and the path below the first match becomes the id. A file that can't
 * be parsed is still returned, under its file name and without an id.
 */
#include "platform/linux/file_dialog_app_chooser.h"

#include <QFileDialog>
#include <algorithm>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDesktopSuffix = ".desktop";

// The folder resolved, the file's own name kept: a link placed in an
// application folder belongs there wherever it points.
fs::path resolvedLocation(const fs::path& file) {
    std::error_code ec;
    // If the folder can't be resolved the result is a bare relative name, which matches no
    // absolute application folder and so yields no id.
    fs::path folder = fs::weakly_canonical(fs::absolute(file, ec).parent_path(), ec);
    return folder / file.filename();
}

// "kde/org.x.desktop" in an application folder has the id "kde-org.x".
std::string desktopFileID(const fs::path& file) {
    const fs::path location = resolvedLocation(file);
    for (const fs::path& applications : XdgWorkspace::applicationFolders()) {
        std::error_code ec;
        // Resolved like the file's own folder, since the comparison below is purely textual and a
        // linked folder would otherwise not match.
        const fs::path folder = fs::weakly_canonical(applications, ec);
        if (ec) continue;
        const fs::path relative = location.lexically_relative(folder);
        // A file outside the folder gives a path that climbs first: /home/me/x.desktop against
        // /usr/share/applications is "../../../home/me/x.desktop".
        if (relative.empty() || *relative.begin() == "..") continue;
        std::string id = relative.generic_string();
        std::replace(id.begin(), id.end(), '/', '-');
        // The caller must have checked the suffix; a shorter name would make the length wrap.
        return id.substr(0, id.size() - kDesktopSuffix.size());
    }
    return {};
}

}  // namespace

ChosenApp FileDialogAppChooser::appAt(const fs::path& file) {
    std::string stem = file.filename().string();
    if (stem.ends_with(kDesktopSuffix)) stem.resize(stem.size() - kDesktopSuffix.size());
    auto text = files::read(file);
    auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
    ChosenApp app{.identifier = "", .name = withoutAppExtension(stem)};
    if (!entry) return app;
    if (!entry->name.empty()) app.name = withoutAppExtension(entry->name);
    // Entries of another type, such as links, keep their name but get no id.
    if (entry->type == "Application" && file.filename().string().ends_with(kDesktopSuffix))
        app.identifier = desktopFileID(file);
    return app;
}

std::vector<ChosenApp> FileDialogAppChooser::choose(const std::string& message,
                                                    bool allowsMultiple) {
    // The list must not be empty, as its first folder is where the dialog opens.
    const auto folders = XdgWorkspace::applicationFolders();
    QFileDialog dialog(parent_, QString::fromStdString(message),
                       QString::fromStdString(folders.front().string()),
                       QStringLiteral("Applications (*.desktop)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<ChosenApp> apps;
    if (dialog.exec() != QDialog::Accepted) return apps;
    for (const QString& file : dialog.selectedFiles()) apps.push_back(appAt(file.toStdString()));
    return apps;
}

}  // namespace tarn
