/*
 * Lists the installed applications from their desktop files and lets the user pick from them in a
 * modal dialog. The listing walks the application folders in order, lets the first file with an id
 * claim it, parses that file and sorts what passes the filters by name. The dialog gives each
 * entry a row that carries its index into the listing, and the selected rows lead back through
 * those indexes to the apps returned. Nothing is cached, so the folders are read again each time
 * the dialog is opened.
 */
#include "platform/linux/desktop_app_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <set>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/image_file.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDesktopSuffix = ".desktop";
// Image files are decoded at up to 64 pixels while the list shows icons at 24, so a screen with
// scale factor 2, which needs 48, still has enough detail.
constexpr int kListIconPixels = 64;

QIcon entryIcon(const std::string& icon) {
    QIcon found;
    if (!icon.starts_with("/"))
        found = QIcon::fromTheme(qs(icon));
    else if (auto image = readImageFile(icon, kListIconPixels))
        found = QIcon(QPixmap::fromImage(*image));
    // A theme without the icon or a picture that can't be read leaves a null icon, and the generic
    // one stands in.
    return found.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-executable")) : found;
}

}  // namespace

std::vector<DesktopAppChooser::Entry> DesktopAppChooser::applications() {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const fs::path& folder : XdgWorkspace::applicationFolders()) {
        std::error_code ec;
        std::vector<fs::path> found;
        // A missing folder sets ec at once, so the loop is skipped and the next folder is tried.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.ends_with(kDesktopSuffix) && it->is_regular_file(ec))
                found.push_back(it->path());
        }
        // One folder's files in a steady order, whatever the directory's.
        std::sort(found.begin(), found.end());
        // The order decides when two files give one id: "a/b.desktop" and "a-b.desktop" both
        // become "a-b", and the first wins because paths compare part by part, "a" before
        // "a-b.desktop".
        for (const fs::path& file : found) {
            // "kde/org.x.desktop" in an application folder has the id "kde-org.x".
            std::string id = file.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The suffix is there to cut, since the walk above kept no other names.
            id.resize(id.size() - kDesktopSuffix.size());
            // The first entry with the id wins, even one that hides the application.
            if (!seen.insert(id).second) continue;
            // The id is already claimed here, so an unreadable or malformed file also blocks the
            // same id in later folders.
            auto text = files::readRegular(file, DesktopEntry::kFileLimit);
            auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
            if (!entry || entry->type != "Application" || entry->hidden || entry->noDisplay)
                continue;
            if (!entry->tryExec.empty() && !findProgram(entry->tryExec)) continue;
            const std::string name = withoutAppExtension(entry->name);
            entries.push_back({{id, name.empty() ? id : name}, entry->icon});
        }
    }
    // Stable, so applications whose names differ in case alone stay in folder order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return qs(a.app.name).compare(qs(b.app.name), Qt::CaseInsensitive) < 0;
    });
    return entries;
}

std::vector<ChosenApp> DesktopAppChooser::choose(const std::string& message, bool allowsMultiple) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(qs(message));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("applications"));
    list->setAccessibleName(QStringLiteral("Applications"));
    list->setIconSize(QSize(24, 24));
    list->setUniformItemSizes(true);
    list->setSelectionMode(allowsMultiple ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::SingleSelection);
    const std::vector<Entry> entries = applications();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = new QListWidgetItem(entryIcon(entries[i].icon), qs(entries[i].app.name), list);
        // The index ties the row to its entry, so entries must stay unchanged until the selection
        // is read back.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
    layout->addWidget(list);
    // Made without a parent; adding it to the layout gives it to the dialog, which then deletes
    // it.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    open->setEnabled(false);
    // Connected before the first row is selected below, so that selection also enables Open.
    QObject::connect(list, &QListWidget::itemSelectionChanged, open,
                     [list, open] { open->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // One app to pick: it opens on the first, chosen, so Open takes it at once.
    if (!allowsMultiple && list->count() > 0) list->setCurrentRow(0);
    list->setFocus();
    dialog.resize(420, 480);

    std::vector<ChosenApp> apps;
    if (dialog.exec() != QDialog::Accepted) return apps;
    // In the list's order, whatever order they were picked in.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            apps.push_back(
                entries[static_cast<size_t>(list->item(row)->data(Qt::UserRole).toInt())].app);
    return apps;
}

}  // namespace tarn
