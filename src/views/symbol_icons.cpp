#include "views/symbol_icons.h"

#include <QString>

namespace tarn {
namespace {

struct SymbolIcon {
    std::string_view symbol;
    const char* themeIcon;
};

constexpr SymbolIcon kIcons[] = {
    {"square.grid.3x3", "view-grid"},        {"chart.line.uptrend.xyaxis", "office-chart-line"},
    {"music.note", "audio-x-generic"},       {"curlybraces", "text-x-script"},
    {"moon.stars", "weather-clear-night"},   {"stethoscope", "utilities-system-monitor"},
    {"gearshape", "preferences-system"},     {"display", "video-display"},
    {"sidebar.trailing", "view-right-pane"},
};

}  // namespace

QIcon symbolIcon(std::string_view symbol) {
    for (const auto& entry : kIcons)
        if (entry.symbol == symbol) return QIcon::fromTheme(QString::fromLatin1(entry.themeIcon));
    return {};
}

}  // namespace tarn
