// The app icon view and icon lookup over desktop entries of the test's own.
#include "views/app_icon_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QIcon>
#include <QPainter>

#include "base/files.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Each test starts with no application installed. install() adds one whose icon is a plain red
// square, so that redArea() can measure where drawn() shows it.
class AppIconViewTest : public ::testing::Test {
protected:
    AppIconViewTest() {
        ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
        // A theme that has the placeholder, so that it shows; the data
        // folders above no longer lead to it.
        QIcon::setThemeSearchPaths({"/usr/share/icons"});
        QIcon::setThemeName("Adwaita");
    }
    // The entry's file name without ".desktop" is the app's identifier, and Icon is an absolute
    // path, so the icon theme plays no part in finding it. A failed ASSERT here leaves only this
    // function, not the test calling it.
    void install(const std::string& id) {
        const fs::path icon = dir.path() / "red.png";
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(icon.string())));
        ASSERT_TRUE(files::writeAtomically(dir.path() / "home/applications" / (id + ".desktop"),
                                           "[Desktop Entry]\nType=Application\nExec=mail\nIcon=" +
                                               icon.string() + "\n")
                        .ok());
    }
    // The view is made larger than the icon so that an oversized one would show. DrawChildren
    // alone leaves out the window background, so pixels the view does not paint stay transparent.
    static QImage drawn(AppIconView& view) {
        view.setFixedSize(24, 24);
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    // The smallest rectangle around all pure red pixels, empty when there are none. Pixels blended
    // at an edge do not count.
    static QRect redArea(const QImage& image) {
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == Qt::red) area |= QRect(x, y, 1, 1);
        return area;
    }

    QApplication& app = paneApplication();
    TempDir dir;
};

TEST_F(AppIconViewTest, AnInstalledAppShowsItsIconAt16Points) {
    install("org.example.Mail");
    AppIconView view({"org.example.Mail", "Mail"});
    EXPECT_EQ(redArea(drawn(view)).size(), QSize(16, 16));
    ASSERT_TRUE(appIconImage("org.example.Mail"));
    EXPECT_EQ(appIconImage("org.example.Mail")->pixelColor(0, 0), Qt::red);
}

TEST_F(AppIconViewTest, AnUnknownAppShowsThePlaceholderUntilItIsInstalled) {
    // Without this symbol in the theme the expected image below would be blank and prove nothing.
    ASSERT_FALSE(symbolIcon(AppIconView::placeholderSymbol).isNull());
    for (const std::string& id : {std::string(), std::string("org.example.Mail")}) {
        AppIconView view({id, "Mail"});
        const QImage image = drawn(view);
        QImage expected(image.size(), QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        // The placeholder is as high as the view's font and centred, unlike an app's own icon,
        // which is 16 points whatever the font.
        const int side = view.fontMetrics().height();
        QRect target(0, 0, side, side);
        target.moveCenter(view.rect().center());
        symbolIcon(AppIconView::placeholderSymbol).paint(&painter, target);
        painter.end();
        QImage blank(image.size(), QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        // Two blank images would be equal too, so the drawing is first shown to hold something.
        EXPECT_NE(image, blank) << id;
        EXPECT_EQ(image, expected) << id;
        EXPECT_FALSE(appIconImage(id)) << id;
    }

    // Nothing is kept between draws.
    AppIconView view({"org.example.Mail", "Mail"});
    // This first draw finds no app and gives the view its chance to keep the placeholder; the same
    // view must show the red icon once the entry exists.
    drawn(view);
    install("org.example.Mail");
    EXPECT_EQ(redArea(drawn(view)).size(), QSize(16, 16));
}

}  // namespace
}  // namespace tarn
