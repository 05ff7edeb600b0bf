#include "views/symbol_icons.h"

#include <QImage>
#include <QPainter>
#include <QString>

namespace tarn {
namespace {

struct SymbolIcon {
    std::string_view symbol;
    const char* themeIcon;
};

constexpr SymbolIcon kIcons[] = {
    {"square.grid.3x3", "view-grid"},
    {"chart.line.uptrend.xyaxis", "office-chart-line"},
    {"music.note", "audio-x-generic"},
    {"curlybraces", "text-x-script"},
    {"moon.stars", "weather-clear-night"},
    {"stethoscope", "utilities-system-monitor"},
    {"gearshape", "preferences-system"},
    {"gearshape.2", "preferences-other"},
    {"arrow.triangle.swap", "view-refresh"},
    {"display", "video-display"},
    {"sidebar.trailing", "view-right-pane"},
    // The macro editor and the feature panes.
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.circle.fill", "dialog-warning"},
    {"exclamationmark.octagon", "dialog-error"},
    {"xmark.octagon.fill", "dialog-error"},
    {"plus", "list-add"},
    {"plus.square.on.square", "list-add"},
    {"minus.circle", "list-remove"},
    {"minus.circle.fill", "list-remove"},
    {"ellipsis", "view-more"},
    {"list.bullet", "view-list"},
    {"ellipsis.circle", "view-more"},
    {"trash", "user-trash"},
    {"doc.on.doc", "edit-copy"},
    {"rotate.left", "object-rotate-left"},
    {"rotate.right", "object-rotate-right"},
    {"arrow.left.and.right.righttriangle.left.righttriangle.right", "object-flip-horizontal"},
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"crop", "transform-crop"},
    {"play.fill", "media-playback-start"},
    {"pause.fill", "media-playback-pause"},
    {"pause.circle", "media-playback-pause"},
    {"backward.fill", "media-skip-backward"},
    {"forward.fill", "media-skip-forward"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"antenna.radiowaves.left.and.right.slash", "network-offline"},
    {"checkmark.circle", "emblem-ok"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"app.dashed", "application-x-executable"},
    {"macwindow.on.rectangle", "preferences-system-windows"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    // The screen editor's controls.
    {"curlybraces.square", "text-x-script"},
    {"chevron.left", "go-previous"},
    {"text.alignleft", "format-justify-left"},
    {"text.aligncenter", "format-justify-center"},
    {"text.alignright", "format-justify-right"},
    // The icon picker.
    {"checkmark", "object-select-symbolic"},
    {"chevron.up.chevron.down", "pan-down-symbolic"},
    // The canvas's widget kinds.
    {"rectangle.and.text.magnifyingglass", "x-office-document"},
    {"hand.tap", "input-mouse"},
    {"chart.bar.fill", "office-chart-bar"},
    {"chart.xyaxis.line", "office-chart-line"},
    {"textformat", "format-text-bold"},
    // The screen editor's widget counter and the empty states.
    {"square.stack.3d.up", "insert-object"},
    {"square.dashed", "edit-select-all"},
    // The source picker's built-in readings.
    {"battery.75percent", "battery-good"},
    {"cpu", "utilities-system-monitor"},
    {"memorychip", "media-flash"},
    {"internaldrive", "drive-harddisk"},
    {"clock", "preferences-system-time"},
    {"calendar", "x-office-calendar"},
    {"timer", "appointment-soon"},
    {"desktopcomputer", "computer"},
    // The new-screen templates.
    {"gauge.with.dots.needle.33percent", "utilities-system-monitor"},
    {"rectangle.grid.2x2", "view-grid"},
    {"square.grid.3x2", "view-grid"},
    {"arrow.down.to.line", "go-bottom"},
    {"doc", "text-x-generic"},
    // Screen file rows and the review sheet.
    {"rectangle.on.rectangle", "video-display"},
    {"hand.raised", "dialog-question"},
    {"hand.raised.fill", "dialog-question"},
    {"folder", "folder"},
    {"terminal", "utilities-terminal"},
    {"network", "network-workgroup"},
};

}  // namespace

const char* symbolThemeIcon(std::string_view symbol) {
    for (const auto& entry : kIcons)
        if (entry.symbol == symbol) return entry.themeIcon;
    return nullptr;
}

QIcon symbolIcon(std::string_view symbol) {
    const char* themeIcon = symbolThemeIcon(symbol);
    return themeIcon ? QIcon::fromTheme(QString::fromLatin1(themeIcon)) : QIcon();
}

QPixmap tintedSymbol(std::string_view symbol, int side, const QColor& color) {
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull()) return {};
    QImage image = icon.pixmap(side, side).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
    tint.end();
    return QPixmap::fromImage(image);
}

}  // namespace tarn
