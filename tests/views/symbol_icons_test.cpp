// Every symbol the windows name maps to a theme icon, and draws one on a
// session with no desktop of its own, so no label is left with text where
// an icon belongs.
#include "views/symbol_icons.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <cstdlib>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "editor/screen_file_row_model.h"
#include "editor/source_picker.h"
#include "media/now_playing_pane_model.h"
#include "screens/screen_template.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/app_icon_view.h"

namespace tarn {
namespace {

// The names the windows pass as they stand, then the ones that come from
// the models' tables.
std::vector<std::string> symbolsTheWindowsUse() {
    std::vector<std::string> names = {
        // Sidebar, settings tabs and toolbar.
        "square.grid.3x3",
        "chart.line.uptrend.xyaxis",
        "music.note",
        "curlybraces",
        "moon.stars",
        "stethoscope",
        "gearshape",
        "gearshape.2",
        "arrow.triangle.swap",
        "display",
        "sidebar.trailing",
        "checkmark.circle",
        "checkmark.circle.fill",
        // Macros, key inspector, shortcut editor and the profile bar.
        "plus",
        "plus.square.on.square",
        "ellipsis",
        "list.bullet",
        "play.fill",
        "macwindow.on.rectangle",
        "minus.circle.fill",
        "pause.circle",
        "square.dashed",
        "checkmark",
        "chevron.up.chevron.down",
        "curlybraces.square",
        // Screen editor, canvas and screen files.
        "square.stack.3d.up",
        "exclamationmark.triangle",
        "exclamationmark.triangle.fill",
        "exclamationmark.octagon",
        "chevron.left",
        "trash",
        "ellipsis.circle",
        "rectangle.on.rectangle",
        "folder",
        "text.alignleft",
        "text.aligncenter",
        "text.alignright",
        "rectangle.and.text.magnifyingglass",
        "hand.tap",
        "chart.bar.fill",
        "chart.xyaxis.line",
        "textformat",
        // Diagnostics, screensaver photos and the crop editor.
        "doc.on.doc",
        "crop",
        "minus.circle",
        "rotate.left",
        "rotate.right",
        "arrow.left.and.right.righttriangle.left.righttriangle.right",
        "plus.magnifyingglass",
        "minus.magnifyingglass",
    };
    names.emplace_back(AppIconView::placeholderSymbol);
    for (const auto& row : SourcePicker::builtinRows()) names.emplace_back(row.symbol);
    for (const auto& screen : ScreenTemplate::catalog()) names.push_back(screen.symbol);
    names.push_back(ScreenTemplate::emptyGrid().symbol);
    for (auto kind : {CustomScreen::Permission::Kind::shell, CustomScreen::Permission::Kind::url,
                      CustomScreen::Permission::Kind::action})
        names.push_back(permissionSymbol(kind));
    for (bool playing : {false, true})
        names.push_back(NowPlayingPaneModel::playPauseButton(playing).symbol);
    names.push_back(NowPlayingPaneModel::previousButton.symbol);
    names.push_back(NowPlayingPaneModel::nextButton.symbol);
    // The screen file rows' status and notes.
    for (const char* name : {"xmark.octagon.fill", "hand.raised", "hand.raised.fill",
                             "clock.arrow.circlepath", "antenna.radiowaves.left.and.right.slash"})
        names.emplace_back(name);
    return names;
}

TEST(SymbolIcons, EverySymbolInUseMapsToAThemeIcon) {
    for (const std::string& name : symbolsTheWindowsUse())
        EXPECT_NE(symbolThemeIcon(name), nullptr) << name;
    EXPECT_EQ(symbolThemeIcon("no.such.symbol"), nullptr);
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

// Pixels the icon covers at all, out of side x side.
int coveredPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 0;
    return covered;
}

// On X with only a window manager: no desktop named, so Qt's theme is its
// own default, as a plain X session leaves it.
TEST(SymbolIconsWithoutADesktop, EverySymbolInUseDraws) {
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        ::unsetenv(name);
    if (!startXvfbApplication()) GTEST_SKIP() << "no Xvfb";
    useSymbolIconTheme();
    EXPECT_EQ(QIcon::themeName(), QString::fromLatin1(kSymbolIconTheme));
    EXPECT_EQ(QIcon::fallbackThemeName(), QString::fromLatin1(kSymbolIconTheme));
    for (const std::string& name : symbolsTheWindowsUse()) {
        const QIcon icon = symbolIcon(name);
        ASSERT_FALSE(icon.isNull()) << name << " as " << symbolThemeIcon(name);
        // A glyph, not a blank square nor a filled one.
        const int covered = coveredPixels(icon.pixmap(16, 16));
        EXPECT_GT(covered, 10) << name;
        EXPECT_LT(covered, 16 * 16) << name;
        EXPECT_EQ(coveredPixels(tintedSymbol(name, 16, Qt::gray)), covered) << name;
    }

    // Drawn in the text colour, so a dark colour scheme shows them too.
    const QPalette light = QGuiApplication::palette();
    QGuiApplication::setPalette(breezeDarkPalette());
    const QIcon hide = symbolIcon("sidebar.trailing");
    for (const auto& [mode, group] : {std::pair{QIcon::Normal, QPalette::Active},
                                     std::pair{QIcon::Disabled, QPalette::Disabled}}) {
        const QImage image = hide.pixmap(QSize(16, 16), mode).toImage().convertToFormat(
            QImage::Format_ARGB32);
        const QRgb text = QGuiApplication::palette().color(group, QPalette::WindowText).rgb();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
        EXPECT_EQ(colours, std::set<QRgb>{text}) << mode;
    }
    QGuiApplication::setPalette(light);
}
}  // namespace
}  // namespace tarn
