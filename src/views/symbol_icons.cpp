/*
 * Turns a symbol name into an icon in two steps: a fixed table gives a freedesktop icon name, and
 * Qt's icon theme gives the picture, which is then recoloured through its alpha channel.
 * symbolIcon wraps the themed icon in an engine that reads the palette whenever a pixmap is
 * requested, while tintedSymbol renders once in the colour it is given. Both return a null result
 * when the table has no entry or the theme has no such icon, and callers can test for that. Theme
 * setup belongs before the first lookup, since lookups go through Qt's current and fallback
 * themes.
 */
#include "views/symbol_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QString>

namespace tarn {
namespace {

// Both members point at string literals, which last as long as the program, so themeIcon can be
// handed out without a copy.
struct SymbolIcon {
    std::string_view symbol;
    const char* themeIcon;
};

// Several symbols may share a theme icon, as minus.circle and minus.circle.fill both give
// list-remove-symbolic. A symbol itself should be listed once: the lookup stops at the first
// match, so a second entry for it would have no effect.
constexpr SymbolIcon kIcons[] = {
    {"square.grid.3x3", "view-app-grid-symbolic"},
    {"chart.line.uptrend.xyaxis", "network-cellular-signal-excellent-symbolic"},
    {"music.note", "audio-x-generic-symbolic"},
    {"curlybraces", "text-editor-symbolic"},
    {"moon.stars", "weather-clear-night-symbolic"},
    {"stethoscope", "applications-science-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"gearshape.2", "preferences-other-symbolic"},
    {"arrow.triangle.swap", "emblem-synchronizing-symbolic"},
    {"display", "video-display-symbolic"},
    {"sidebar.trailing", "sidebar-show-right-symbolic"},
    // The macro editor and the feature panes.
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"exclamationmark.octagon", "dialog-error-symbolic"},
    {"xmark.octagon.fill", "dialog-error-symbolic"},
    {"plus", "list-add-symbolic"},
    {"plus.square.on.square", "tab-new-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"minus.circle.fill", "list-remove-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"list.bullet", "view-list-bullet-symbolic"},
    {"ellipsis.circle", "view-more-horizontal-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"rotate.left", "object-rotate-left-symbolic"},
    {"rotate.right", "object-rotate-right-symbolic"},
    {"arrow.left.and.right.righttriangle.left.righttriangle.right",
     "object-flip-horizontal-symbolic"},
    {"plus.magnifyingglass", "zoom-in-symbolic"},
    {"minus.magnifyingglass", "zoom-out-symbolic"},
    {"crop", "zoom-fit-best-symbolic"},
    {"play.fill", "media-playback-start-symbolic"},
    {"pause.fill", "media-playback-pause-symbolic"},
    {"pause.circle", "media-playback-pause-symbolic"},
    {"backward.fill", "media-skip-backward-symbolic"},
    {"forward.fill", "media-skip-forward-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"antenna.radiowaves.left.and.right.slash", "network-offline-symbolic"},
    {"checkmark.circle", "emblem-default-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},
    {"app.dashed", "application-x-executable-symbolic"},
    {"macwindow.on.rectangle", "focus-windows-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    // The screen editor's controls.
    {"curlybraces.square", "insert-text-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"text.alignleft", "format-justify-left-symbolic"},
    {"text.aligncenter", "format-justify-center-symbolic"},
    {"text.alignright", "format-justify-right-symbolic"},
    // The icon picker.
    {"checkmark", "object-select-symbolic"},
    {"chevron.up.chevron.down", "pan-down-symbolic"},
    // The canvas's widget kinds.
    {"rectangle.and.text.magnifyingglass", "x-office-document-symbolic"},
    {"hand.tap", "input-mouse-symbolic"},
    {"chart.bar.fill", "network-cellular-signal-excellent-symbolic"},
    {"chart.xyaxis.line", "x-office-presentation-symbolic"},
    {"textformat", "format-text-rich-symbolic"},
    // The screen editor's widget counter and the empty states.
    {"square.stack.3d.up", "view-paged-symbolic"},
    {"square.dashed", "edit-select-all-symbolic"},
    // The source picker's built-in readings.
    {"battery.75percent", "battery-good-symbolic"},
    {"cpu", "power-profile-performance-symbolic"},
    {"memorychip", "media-flash-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"calendar", "x-office-calendar-symbolic"},
    {"timer", "alarm-symbolic"},
    {"desktopcomputer", "computer-symbolic"},
    // The new-screen templates.
    {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic"},
    {"rectangle.grid.2x2", "view-grid-symbolic"},
    {"square.grid.3x2", "view-app-grid-symbolic"},
    {"arrow.down.to.line", "go-bottom-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    // Screen file rows and the review sheet.
    {"rectangle.on.rectangle", "video-display-symbolic"},
    {"hand.raised", "changes-prevent-symbolic"},
    {"hand.raised.fill", "changes-prevent-symbolic"},
    {"folder", "folder-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"network", "web-browser-symbolic"},
};

}  // namespace

void useSymbolIconTheme() {
    const QString theme = QString::fromLatin1(kSymbolIconTheme);
    // Qt turns to the fallback for names the current theme lacks, so a desktop with its own theme
    // keeps its look and still gets the remaining icons.
    QIcon::setFallbackThemeName(theme);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(theme);
}

const char* symbolThemeIcon(std::string_view symbol) {
    // An exact, case-sensitive comparison from the top of the table; there is no partial match, so
    // gearshape does not match gearshape.2.
    for (const auto& entry : kIcons)
        if (entry.symbol == symbol) return entry.themeIcon;
    return nullptr;
}

namespace {

QImage tinted(const QPixmap& pixmap, const QColor& color) {
    // The conversion guarantees an alpha channel, which the tint needs as its mask, whatever
    // format the pixmap had.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&image);
    // SourceIn replaces the colour and keeps the destination's alpha as a mask: a clear pixel
    // stays clear, and one at half alpha becomes the new colour at half alpha. If the new colour
    // is itself translucent, the two alphas multiply. The icon's original colours are lost, so
    // this suits single-colour symbols.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // image.rect() counts device pixels while the painter works in logical ones. At a device pixel
    // ratio of 2 the rectangle is twice as wide and high as needed, and the excess is clipped.
    tint.fillRect(image.rect(), color);
    tint.end();
    return image;
}

// A theme's symbolic icon drawn in the colour of text, as the desktop draws
// symbolic icons: the themes draw them in a dark grey that a dark colour
// scheme hides.
class TextColouredIcon final : public QIconEngine {
public:
    explicit TextColouredIcon(QIcon themed) : themed_(std::move(themed)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Read on each request rather than kept, so after a change of colour scheme the next draw
        // uses the new colours without a new icon.
        const QPalette palette = QGuiApplication::palette();
        const QColor color =
            mode == QIcon::Disabled   ? palette.color(QPalette::Disabled, QPalette::WindowText)
            : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                      : palette.color(QPalette::WindowText);
        // The theme is asked for its Normal picture in all modes, because the colour chosen above
        // already expresses disabled or selected. The on or off state is passed through, as a
        // theme icon may differ there.
        return QPixmap::fromImage(tinted(themed_.pixmap(size, scale, QIcon::Normal, state), color));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The ratio of the device being painted on decides the density of the picture, so it is
        // not stretched on a high-density screen. A painter without a device counts as 1.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Tinting changes no dimensions, so the themed icon's answers about size hold for this
        // engine too.
        return themed_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return themed_.availableSizes(mode, state);
    }
    QString iconName() override { return themed_.name(); }
    bool isNull() override { return themed_.isNull(); }
    QString key() const override { return QStringLiteral("tarn.textColoured"); }
    // QIcon asks for a clone when a shared icon has to detach, and owns the result. Copying
    // themed_ is cheap, since QIcon shares its data.
    QIconEngine* clone() const override { return new TextColouredIcon(themed_); }

private:
    QIcon themed_;
};

}  // namespace

QIcon symbolIcon(std::string_view symbol) {
    const char* themeIcon = symbolThemeIcon(symbol);
    if (!themeIcon) return QIcon();
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeIcon));
    // A name in the table may still be absent from the installed themes. Returning a plain null
    // icon here, before the engine wraps it, lets callers such as ValueField fall back to text.
    if (themed.isNull()) return QIcon();
    // QIcon takes ownership of the engine, so the bare new needs no matching delete.
    return QIcon(new TextColouredIcon(std::move(themed)));
}

QPixmap tintedSymbol(std::string_view symbol, int side, const QColor& color) {
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull()) return {};
    // The icon arrives already tinted in the palette's text colour. The second tint replaces that
    // colour and keeps just the alpha, so the palette's hue does not show through.
    return QPixmap::fromImage(tinted(icon.pixmap(side, side), color));
}

}  // namespace tarn
