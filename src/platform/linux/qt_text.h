#pragma once

#include <QString>
#include <string_view>

namespace tarn {

// The app keeps text as UTF-8 std::string; Qt wants QString at the edge.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A menu or button title shows an ampersand instead of taking it as a mnemonic.
inline QString menuText(std::string_view text) {
    return qs(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace tarn
