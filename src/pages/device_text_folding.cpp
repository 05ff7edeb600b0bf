/*
 * Folds text scalar by scalar into what the device font can draw. A scalar the font lacks goes
 * through foldScalar, which tries the fixed table, then whitespace, then ICU's Latin-ASCII rules.
 * fold applies this to a whole text, while collapseToOneLine runs its own walk over the raw bytes
 * so that it can stop early. The shared state is the replacement table, which is not changed once
 * built, and one transliterator behind a mutex.
 */
#include "pages/device_text_folding.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <mutex>

#include "base/log.h"
#include "base/unicode.h"
#include "pages/montserrat_metrics.h"
#include "pages/screen_builder.h"

namespace tarn::DeviceTextFolding {
namespace {

// Empty text counts as drawable. The zero-width replacements rely on this: their empty string
// passes the check in foldScalar and the scalar vanishes.
bool drawable(std::string_view text) {
    for (char32_t c : unicode::codePoints(text)) {
        if (!MontserratMetrics::canRender(c)) return false;
    }
    return true;
}

bool isTrimmable(UChar32 c) {
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// ICU transliterators keep no per-call state we rely on, but are not documented
// as safe for concurrent use, so one instance is shared under a lock.
class LatinAscii {
public:
    LatinAscii() {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(
            icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
        // On failure the pointer stays null and apply returns none from then on, so folding goes
        // on with the table and whitespace alone. The error is logged once, as there is a single
        // instance.
        if (U_FAILURE(status)) {
            transliterator_.reset();
            Logger("pages").error(std::string("Latin-ASCII transliteration unavailable: ") +
                                  u_errorName(status));
        }
    }

    std::optional<icu::UnicodeString> apply(char32_t scalar) {
        // Can be read without the lock, because the pointer is set only in the constructor.
        if (!transliterator_) return std::nullopt;
        icu::UnicodeString text(static_cast<UChar32>(scalar));
        std::lock_guard lock(mutex_);
        transliterator_->transliterate(text);
        return text;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
};

// Built on first use, so text that needs no transliteration never creates the ICU object. The
// language makes this initialisation safe between threads.
LatinAscii& latinAscii() {
    static LatinAscii instance;
    return instance;
}

}  // namespace

const std::unordered_map<char32_t, std::string>& replacements() {
    static const std::unordered_map<char32_t, std::string> table{
        {U'\u200B', ""},        // zero width space
        {U'\u200C', ""},        // zero width non-joiner
        {U'\u200D', ""},        // zero width joiner
        {U'\uFEFF', ""},        // byte order mark
        {U'\u00B7', "\u2022"},  // middle dot -> bullet
        {U'\u00D7', "x"},       // multiplication sign
        {U'\u2122', "(TM)"},    // trade mark sign
    };
    return table;
}

bool needsFolding(std::string_view text) {
    return !drawable(text);
}

std::optional<std::string> transliterate(char32_t scalar) {
    std::optional<icu::UnicodeString> result = latinAscii().apply(scalar);
    if (!result) return std::nullopt;
    int32_t start = 0;
    int32_t end = result->length();
    // Steps by whole code points, since ICU strings are UTF-16 and a step of one unit could split
    // a surrogate pair. The end is exclusive, so the last scalar is the one just before it.
    while (start < end && isTrimmable(result->char32At(start)))
        start = result->moveIndex32(start, 1);
    while (end > start && isTrimmable(result->char32At(result->moveIndex32(end, -1)))) {
        end = result->moveIndex32(end, -1);
    }
    if (start == end) return std::nullopt;
    std::string out;
    result->tempSubStringBetween(start, end).toUTF8String(out);
    // A scalar the rules leave unchanged comes back here as itself; if the font lacks it, the
    // result is none.
    if (!drawable(out)) return std::nullopt;
    return out;
}

std::optional<std::string> foldScalar(char32_t scalar) {
    const auto& table = replacements();
    if (auto it = table.find(scalar); it != table.end()) {
        if (drawable(it->second)) return it->second;
        // A table entry is final: when the font lacks its replacement, transliteration is not
        // tried.
        return std::nullopt;
    }
    // Must come before transliterate, which trims spaces away and would give none for a no-break
    // space.
    if (u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE)) return " ";
    return transliterate(scalar);
}

std::string fold(std::string text) {
    if (!needsFolding(text)) return text;
    const std::vector<char32_t> scalars = unicode::codePoints(text);
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) {
        if (MontserratMetrics::canRender(c)) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += unicode::toUtf8(c);
            }
        } else if (std::optional<std::string> folded = foldScalar(c)) {
            // An empty result drops the scalar, while none keeps the original in the branch below.
            out += *folded;
        } else {
            out += unicode::toUtf8(c);
        }
    }
    return out;
}

}  // namespace tarn::DeviceTextFolding

namespace tarn {
namespace DeviceTextFolding {

// The result is a view into the argument, so it must not outlive that text.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace DeviceTextFolding

std::string collapseToOneLine(std::string_view text, size_t limit) {
    // The walk stops once the line holds more than `limit` characters of up to
    // kBytesPerCharacter each, so a megabyte costs what a line does.
    constexpr size_t kBytesPerCharacter = 32;
    const size_t enough = limit * kBytesPerCharacter;
    // The cut also keeps the length within int32_t, which the ICU macro below needs.
    const std::string_view scanned = unicode::prefix(text, kCollapseScanBytes);
    const auto* bytes = reinterpret_cast<const uint8_t*>(scanned.data());
    const auto length = static_cast<int32_t>(scanned.size());
    std::string line;
    // With a limit of 12 the walk ends once the line is longer than 384 bytes.
    for (int32_t i = 0; i < length && line.size() <= enough;) {
        UChar32 c;
        // Advances i past the sequence; malformed bytes come out as U+FFFD, so the scalar is never
        // negative.
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        const auto scalar = static_cast<char32_t>(c);
        std::string piece;
        if (unicode::isLineBreak(scalar) || scalar == U' ') {
            piece = " ";
        } else if (MontserratMetrics::canRender(scalar)) {
            piece = unicode::toUtf8(scalar);
        } else {
            piece = DeviceTextFolding::foldScalar(scalar).value_or(unicode::toUtf8(scalar));
        }
        // While the line is empty, blanks are dropped at once, so leading ones don't use up the
        // byte budget.
        line += line.empty() ? DeviceTextFolding::trimSpacesAndTabs(piece) : piece;
    }
    return ScreenBuilder::firstCharacters(DeviceTextFolding::trimSpacesAndTabs(line), limit);
}

}  // namespace tarn
