// Every symbol the windows name maps to a theme icon, so no label is left
// with text where an icon belongs.
#include "views/symbol_icons.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <string>
#include <vector>

#include "editor/screen_file_row_model.h"
#include "editor/source_picker.h"
#include "media/now_playing_pane_model.h"
#include "screens/screen_template.h"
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

TEST(SymbolIcons, TheEditorsEmptyStateAndCounterSymbolsDraw) {
    paneApplication();
    QIcon::setThemeSearchPaths({"/usr/share/icons"});
    QIcon::setThemeName("Adwaita");
    for (const char* name : {"square.dashed", "square.stack.3d.up"}) {
        EXPECT_FALSE(symbolIcon(name).isNull()) << name;
        EXPECT_FALSE(tintedSymbol(name, 14, Qt::gray).isNull()) << name;
    }
}

}  // namespace
}  // namespace tarn
