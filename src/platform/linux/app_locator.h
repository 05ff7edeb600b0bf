#pragma once
// Applications by their desktop file id, the identifier macro keys store for
// an app: where the entry lives in the XDG application folders and the icon
// it names, from the icon theme, the hicolor folders or the pixmaps folder,
// or an absolute path. Needs a QGuiApplication for themed and SVG icons.
#include <QImage>
#include <optional>
#include <string>

namespace tarn {

class AppLocator {
public:
    // The desktop file; none when no visible application has the id.
    static std::optional<std::string> location(const std::string& identifier);
    // The application's icon at its largest; none when the application or
    // its icon cannot be found.
    static std::optional<QImage> icon(const std::string& identifier);
};

}  // namespace tarn
