// The app on an X server with no desktop named (no icon theme of its own,
// as a plain X session under a bare window manager): the main window's
// sidebar shows a symbol on every row, at one height.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <set>

#include "app/main_window.h"
#include "app/tarn_app.h"
#include "offscreen_app.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

TEST(SidebarWithoutADesktop, EveryRowDrawsItsSymbolAtOneHeight) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        ::unsetenv(name);
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus belongs to this display.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    TempDir home;
    useTestRunFolders(home.path());
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    TarnApp app({.devicePath = (home.path() / "tarn").string()});

    QListWidget& sidebar = app.mainWindow().sidebar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    const QImage shot = sidebar.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shot.pixel(shot.width() - 2, shot.height() - 2);
    std::set<int> heights;
    int rows = 0;
    for (int i = 0; i < sidebar.count(); ++i) {
        QListWidgetItem* item = sidebar.item(i);
        const QRect rect = sidebar.visualItemRect(item);
        heights.insert(rect.height());
        if (!(item->flags() & Qt::ItemIsSelectable)) continue;
        ++rows;
        const QString title = item->text();
        ASSERT_FALSE(item->icon().isNull()) << title.toStdString();
        // The icon stands left of the title: count the pixels there that
        // differ from the list's background.
        const QSize icon = sidebar.iconSize();
        int drawn = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.left() + icon.width() + 8; ++x)
                drawn += shot.pixel(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()) !=
                         background;
        EXPECT_GT(drawn, 10) << title.toStdString();
    }
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(heights.size(), 1u) << "row heights differ";
}

}  // namespace
}  // namespace tarn
