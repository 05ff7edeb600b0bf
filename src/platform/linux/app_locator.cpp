/*
 * Turns a desktop file id into the entry's path and into an icon image. An icon request finds the
 * entry, reads its icon value and then takes one of two ways: an absolute path is loaded directly,
 * while a bare name goes to the icon theme and, if that gives nothing, to a search of the data
 * folders. When no step yields an image the answer is none, and nothing is kept here between
 * calls.
 */
#include "platform/linux/app_locator.h"

#include <QIcon>
#include <array>
#include <filesystem>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/image_file.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr int kIconPixels = 256;

std::optional<QImage> loadImage(const fs::path& path) {
    return readImageFile(path, kIconPixels);
}

// The icon data folders beside the application folders: $XDG_DATA_HOME
// first, then $XDG_DATA_DIRS.
std::optional<QImage> searchFolders(const std::string& name) {
    static constexpr std::array<const char*, 10> kSizes{"scalable", "512x512", "256x256", "128x128",
                                                        "96x96",    "64x64",   "48x48",   "32x32",
                                                        "24x24",    "16x16"};
    static constexpr std::array<const char*, 3> kExtensions{".png", ".svg", ".xpm"};
    // The folder order outranks size: a small icon in an earlier folder wins over a large one in a
    // later folder.
    for (const fs::path& applications : XdgWorkspace::applicationFolders()) {
        // From /usr/share/applications this gives /usr/share, the parent of both icons and
        // pixmaps.
        const fs::path data = applications.parent_path();
        std::vector<fs::path> candidates;
        for (const char* size : kSizes)
            for (const char* extension : kExtensions)
                candidates.push_back(data / "icons" / "hicolor" / size / "apps" /
                                     (name + extension));
        for (const char* extension : kExtensions)
            candidates.push_back(data / "pixmaps" / (name + extension));
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            // The error code overload keeps an unreadable folder from throwing.
            if (!fs::is_regular_file(candidate, ec)) continue;
            // A file that does not load is passed over for the next candidate.
            if (auto image = loadImage(candidate)) return image;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> AppLocator::location(const std::string& identifier) {
    return XdgWorkspace::findApplication(identifier);
}

std::optional<QImage> AppLocator::icon(const std::string& identifier) {
    auto file = location(identifier);
    if (!file) return std::nullopt;
    auto text = files::readRegular(*file, DesktopEntry::kFileLimit);
    auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
    if (!entry || entry->icon.empty()) return std::nullopt;
    const std::string& name = entry->icon;
    if (name.starts_with("/")) return loadImage(name);
    // A name, never a path inside the icon folders.
    if (name.find('/') != std::string::npos) return std::nullopt;
    QIcon themed = QIcon::fromTheme(qs(name));
    if (!themed.isNull()) {
        QImage image = themed.pixmap(kIconPixels, kIconPixels).toImage();
        // A themed icon can still give an empty picture; the folder search then takes over.
        if (!image.isNull()) return image;
    }
    return searchFolders(name);
}

}  // namespace tarn
