#pragma once
// The system symbol names the windows use, mapped to the symbolic icons of
// the Adwaita theme, which the package depends on. A symbol without a theme
// icon gives a null icon, so its label shows text alone.
#include <QIcon>
#include <string_view>

namespace tarn {

// The theme the symbols are drawn from.
inline constexpr const char* kSymbolIconTheme = "Adwaita";

// Makes the symbols' theme Qt's fallback, and its theme where the desktop
// names none (a plain X session leaves Qt with hicolor alone, which has
// none of them). Call once, after the application is made.
void useSymbolIconTheme();

// The freedesktop icon name the symbol maps to; null for a symbol not mapped.
const char* symbolThemeIcon(std::string_view symbol);
// The symbol in the application palette's text colour (the disabled text
// colour when disabled, the highlighted text colour when selected).
QIcon symbolIcon(std::string_view symbol);
// The symbol in one colour, `side` pixels square; null without a theme icon.
QPixmap tintedSymbol(std::string_view symbol, int side, const QColor& color);

}  // namespace tarn
