#pragma once
// The system symbol names the windows use, mapped to freedesktop theme icons.
// A symbol without a theme icon gives a null icon, so its label shows text alone.
#include <QIcon>
#include <string_view>

namespace tarn {

// The freedesktop icon name the symbol maps to; null for a symbol not mapped.
const char* symbolThemeIcon(std::string_view symbol);
QIcon symbolIcon(std::string_view symbol);
// The symbol in one colour, `side` pixels square; null without a theme icon.
QPixmap tintedSymbol(std::string_view symbol, int side, const QColor& color);

}  // namespace tarn
