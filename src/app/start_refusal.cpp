#include "app/start_refusal.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "base/app_environment.h"
#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

std::unique_ptr<QMessageBox> startRefusalBox(const std::string& message) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, qs(appDisplayName()),
                                             qs(message), QMessageBox::Close);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

void tellStartRefused(int& argc, char** argv, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // Without a display Qt would end the process instead.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) return;
    QApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    startRefusalBox(message)->exec();
}

}  // namespace tarn
