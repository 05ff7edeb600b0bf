/*
 * Opens a 1080 by 640 window whose only content is a label, then runs the Qt event loop and
 * returns its exit code.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "base/app_environment.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(tarn::appDisplayName()));
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(tarn::appDisplayName()));
    window.setCentralWidget(new QLabel(QStringLiteral("Tarn"), &window));
    window.resize(1080, 640);
    window.show();
    return QApplication::exec();
}
