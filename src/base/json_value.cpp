/*
 * Reads JSON text into JSONValue trees, writes them out in a spaced or a compact form, and
 * converts them to and from StoredValue. Parsing is recursive descent over one cursor: a read
 * function leaves the cursor behind what it took, or records an error and returns false, which its
 * callers pass straight up. Text is repaired to valid UTF-8 when parsed and again when written.
 * Object keys are the same key when their NFC forms are equal; parser, lookup, insertion and
 * comparison all keep to that, with shortcuts for ASCII, which NFC leaves unchanged. Objects keep
 * the order of their entries, but equality ignores it.
 */
#include "base/json_value.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/hex.h"
#include "base/unicode.h"

namespace tarn {

namespace {

// Whole numbers strictly below this size count as integers. It lies under 2^53 (about 9.007e15),
// up to which a double holds whole numbers exactly, so the cast in integralValue loses nothing.
constexpr double kIntegerLimit = 1e15;
// Reading recurses once per nested list or object, so this bounds the stack. The outermost value
// has depth 0; an empty list at depth 255 is still read, but an element inside it would be at 256
// and fails.
constexpr int kMaxDepth = 255;
// U+FFFD in UTF-8, written for a surrogate half that has no partner.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool isAscii(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without
        // the cast. Empty text counts as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Text as valid UTF-8, each invalid sequence replaced by U+FFFD.
void appendRepairedUtf8(std::string& out, std::string_view bytes) {
    // Valid text is copied byte for byte; only text that fails the check is decoded and encoded
    // anew.
    if (isAscii(bytes) || unicode::isValidUtf8(bytes)) {
        out.append(bytes);
    } else {
        out += unicode::toUtf8(unicode::codePoints(bytes));
    }
}

std::optional<int64_t> integralValue(double d) {
    // The comparison is negated so that NaN, which compares false with everything, is refused
    // along with the infinities. 2.5 fails the trunc test; -0.0 passes and becomes 0, losing its
    // sign.
    if (!(std::fabs(d) < kIntegerLimit) || std::trunc(d) != d) return std::nullopt;
    return static_cast<int64_t>(d);
}

// Strings of this form are what strtod reads as a whole in the POSIX locale,
// given only digits, signs, points and e.
bool isDecimalNumber(std::string_view run) {
    // Takes an optional sign, digits with at most one point, and an optional exponent, and accepts
    // only if that uses up the whole run. One digit on either side of the point is enough: ".5",
    // "5." and "+007" pass, while ".", "1e" and "1.2.3" do not.
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < run.size() && run[i] >= '0' && run[i] <= '9') ++i;
        return i - start;
    };
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < run.size() && run[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
        ++i;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == run.size();
}

double decimalToDouble(std::string_view run) {
    std::string_view text = run;
    // from_chars refuses a leading plus, which isDecimalNumber lets through. strtod_l accepts one,
    // so the fallback below copies the run as it came.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
    // Out of range: strtod gives infinity or (nearly) zero, as a reader would.
    static locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t{});
    // The copy supplies the terminating null that strtod_l needs and a string_view does not
    // promise.
    std::string copy(run);
    return strtod_l(copy.c_str(), nullptr, posix);
}

void appendNumber(std::string& out, double d) {
    // Input such as 1e400 is read as infinity. JSON has no form for infinity or NaN, so they are
    // written as 0 to keep the output readable as JSON.
    if (!std::isfinite(d)) {
        out += '0';
        return;
    }
    char buffer[64];
    // Whole numbers below 1e15 in size are written without a point: 3.0 gives 3.
    if (auto integer = integralValue(d)) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *integer);
        out.append(buffer, result.ptr);
        return;
    }
    // Shortest digits that read back exactly, as d[.ddd]e±XX.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t e = text.find('e');
    // 12.5 arrives here as "1.25e+01", so the exponent is 1; stoi accepts both the plus and the
    // leading zero.
    int exponent = std::stoi(std::string(text.substr(e + 1)));
    // Exponents from -4 to 15 are written out in plain digits and the rest stay scientific: 0.0001
    // but 1e-05, and 1000000000000000.0 but 1e+16.
    if (exponent < -4 || exponent >= 16) {
        out.append(text);
        return;
    }
    std::string_view mantissa = text.substr(0, e);
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    // 0.00025 is 2.5e-04: after "0." come 4 - 1 = 3 zeros and then the digits 25.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    // The number of digits before the point. 12.5 has the digits 125 and whole = 2, which splits
    // them into 12 and 5. 1e15 has the single digit 1 and whole = 16, so 15 zeros and ".0" are
    // added. Smaller whole numbers have already returned above, so only those from 1e15 up need
    // this padding.
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, whole);
        out += '.';
        out.append(digits, whole);
    }
}

void appendQuoted(std::string& out, std::string_view text) {
    // Declared outside the if because text may be pointed at it and is used until the end of the
    // function.
    std::string repaired;
    if (!isAscii(text) && !unicode::isValidUtf8(text)) {
        appendRepairedUtf8(repaired, text);
        text = repaired;
    }
    out += '"';
    // Start of the stretch not yet written. Bytes that need no escape are merely passed over, and
    // the stretch is copied in one piece when an escape interrupts it or the text ends.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // As unsigned values, the bytes of multi-byte characters are 0x80 or more and go out
        // unescaped; as negative chars they would look like control characters.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                appendHexByte(out, c);
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

// Recurses into lists and objects, appending to the one output string. The compact flag changes
// only the spacing around separators and braces, not the content.
void appendValue(std::string& out, const JSONValue& value, bool compact) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            out += "null";
            return;
        case JSONValue::Kind::boolean:
            out += *value.boolValue() ? "true" : "false";
            return;
        case JSONValue::Kind::number:
            appendNumber(out, *value.numberValue());
            return;
        case JSONValue::Kind::string:
            appendQuoted(out, *value.stringValue());
            return;
        case JSONValue::Kind::array: {
            out += '[';
            bool first = true;
            for (const auto& element : *value.arrayValue()) {
                if (!first) out += compact ? "," : ", ";
                first = false;
                appendValue(out, element, compact);
            }
            out += ']';
            return;
        }
        case JSONValue::Kind::object: {
            const auto& entries = value.objectValue()->entries();
            // Without this case the spaced form would write an empty object as a brace, two spaces
            // and a brace.
            if (entries.empty()) {
                out += "{}";
                return;
            }
            out += compact ? "{" : "{ ";
            bool first = true;
            for (const auto& entry : entries) {
                if (!first) out += compact ? "," : ", ";
                first = false;
                appendQuoted(out, entry.key);
                out += compact ? ":" : ": ";
                appendValue(out, entry.value, compact);
            }
            out += compact ? "}" : " }";
            return;
        }
    }
}

// The form under which keys are compared: NFC, which is the text itself for ASCII.
std::string comparableKey(std::string_view key) {
    return isAscii(key) ? std::string(key) : unicode::nfc(key);
}

}  // namespace

bool jsonTextEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts stay different under NFC. One ASCII side is not enough to say no:
    // the Kelvin sign U+212A normalizes to the plain letter K.
    if (isAscii(a) && isAscii(b)) return false;
    return unicode::nfc(a) == unicode::nfc(b);
}

// A single forward pass over the bytes; the first error ends the read.
class JSONReader {
public:
    // The reader only views the bytes, which must stay alive until read() returns. Strings are
    // copied into the result, so it does not refer to them.
    explicit JSONReader(std::string_view bytes) : s_(bytes) {}

    Result<JSONValue, JSONValue::ParseError> read() {
        JSONValue value;
        skipWhitespace();
        if (readValue(value, 0)) {
            skipWhitespace();
            if (pos_ < s_.size()) fail(pos_, "unexpected text after the value");
        }
        // The error decides the outcome rather than readValue's result, because leftover text
        // fails after a value was read in full. The qualified name is needed since the member fail
        // hides the namespace's function.
        if (error_) return tarn::fail(std::move(*error_));
        return value;
    }

private:
    // Returns false so that a read function can record an error and give up in one statement. It
    // would overwrite an earlier error, so callers must stop at the first false.
    bool fail(size_t offset, const char* message) {
        error_ = JSONValue::ParseError{offset, message};
        return false;
    }

    bool atEnd() const { return pos_ >= s_.size(); }

    void skipWhitespace() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    bool readValue(JSONValue& out, int depth) {
        if (depth > kMaxDepth) return fail(pos_, "nested too deeply");
        if (atEnd()) return fail(s_.size(), "unexpected end");
        switch (s_[pos_]) {
            case '"':
                // The slot takes on its final type before the content is read, so strings, lists
                // and objects are built in place. After a failure it may be half filled; read()
                // then returns the error and drops the whole tree.
                return readString(out.storage_.emplace<std::string>());
            case '[':
                return readArray(out, depth);
            case '{':
                return readObject(out, depth);
            case 't':
                return readLiteral(out, "true", true, "expected true");
            case 'f':
                return readLiteral(out, "false", false, "expected false");
            case 'n':
                return readLiteral(out, "null", nullptr, "expected null");
            default:
                return readNumber(out);
        }
    }

    template <typename T>
    bool readLiteral(JSONValue& out, std::string_view literal, T value, const char* message) {
        // substr stops at the end of the input, so a cut-off "tru" simply compares unequal. What
        // follows the word is left to the caller: in "truex" the x is refused as unexpected text.
        if (s_.substr(pos_, literal.size()) != literal) return fail(pos_, message);
        pos_ += literal.size();
        out.storage_ = value;
        return true;
    }

    static bool isNumberByte(char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    bool readNumber(JSONValue& out) {
        // The longest run of number characters is gathered before its form is checked, so "1-2" is
        // one malformed number and not a 1 followed by something else. The error offset is then
        // the end of the run.
        size_t start = pos_;
        while (pos_ < s_.size() && isNumberByte(s_[pos_])) ++pos_;
        if (pos_ == start) return fail(pos_, "expected a value");
        std::string_view run = s_.substr(start, pos_ - start);
        if (!isDecimalNumber(run)) return fail(pos_, "expected a value");
        out.storage_ = decimalToDouble(run);
        return true;
    }

    // Four bytes as one hexadecimal number; a leading plus is accepted, and a
    // leading minus when the number is zero.
    static std::optional<char32_t> hexQuad(std::string_view bytes) {
        // The caller guarantees four bytes. A sign uses up one of them: "+041" gives 0x41 and
        // "-000" gives 0, while "-041" gives none.
        size_t i = 0;
        bool negative = false;
        if (bytes[0] == '+' || bytes[0] == '-') {
            negative = bytes[0] == '-';
            i = 1;
        }
        char32_t value = 0;
        for (; i < 4; ++i) {
            const int digit = hexDigitValue(bytes[i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        if (negative && value != 0) return std::nullopt;
        return value;
    }

    // Reads the four bytes after a \u; the cursor stands on the first of them.
    bool readHexEscape(char32_t& out) {
        // The cursor is at most s_.size(), so this unsigned subtraction cannot wrap around.
        if (s_.size() - pos_ < 4) return fail(pos_, "bad \\u escape");
        auto value = hexQuad(s_.substr(pos_, 4));
        if (!value) return fail(pos_, "bad \\u escape");
        pos_ += 4;
        out = *value;
        return true;
    }

    static bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    bool readUnicodeEscape(std::string& out) {
        char32_t c = 0;
        if (!readHexEscape(c)) return false;
        // A high surrogate that is not completed by the next escape becomes
        // U+FFFD, and that next escape is read on its own, so nothing after
        // the broken half is lost.
        while (isHighSurrogate(c)) {
            if (s_.substr(pos_, 2) != "\\u") {
                out += kReplacement;
                return true;
            }
            pos_ += 2;
            char32_t next = 0;
            if (!readHexEscape(next)) return false;
            if (isLowSurrogate(next)) {
                // Each half carries ten bits. For D83D and DE00: 0x3D * 0x400 = 0xF400, plus
                // 0x200, plus 0x10000, gives U+1F600.
                out += unicode::toUtf8(0x10000 + (c - 0xD800) * 0x400 + (next - 0xDC00));
                return true;
            }
            out += kReplacement;
            c = next;
        }
        out += isLowSurrogate(c) ? std::string(kReplacement) : unicode::toUtf8(c);
        return true;
    }

    // The cursor stands on the opening quotation mark.
    bool readString(std::string& out) {
        ++pos_;
        lastStringAscii_ = true;
        while (true) {
            // Plain text is taken in one stretch up to the next quotation mark or backslash.
            // Stopping there cannot split a valid character, since all bytes of a multi-byte
            // sequence are 0x80 or more. Raw control characters such as a newline are accepted as
            // they are.
            size_t start = pos_;
            bool ascii = true;
            while (pos_ < s_.size()) {
                auto c = static_cast<unsigned char>(s_[pos_]);
                if (c == '"' || c == '\\') break;
                ascii = ascii && c < 0x80;
                ++pos_;
            }
            std::string_view run = s_.substr(start, pos_ - start);
            if (ascii) {
                out.append(run);
            } else {
                lastStringAscii_ = false;
                appendRepairedUtf8(out, run);
            }
            if (atEnd()) return fail(s_.size(), "unterminated string");
            if (s_[pos_] == '"') {
                ++pos_;
                return true;
            }
            ++pos_;  // the backslash
            if (atEnd()) return fail(s_.size(), "unterminated string");
            char escape = s_[pos_++];
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    lastStringAscii_ = false;  // may well be; only costs a slower compare
                    if (!readUnicodeEscape(out)) return false;
                    break;
                default:
                    return fail(pos_, "unknown escape");
            }
        }
    }

    bool readArray(JSONValue& out, int depth) {
        ++pos_;
        skipWhitespace();
        auto& array = out.storage_.emplace<JSONArray>();
        // A closing bracket is accepted without a value only here. After a comma the loop demands
        // a value, so "[1,]" fails with "expected a value".
        if (!atEnd() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skipWhitespace();
            // The new element is filled in place. The reference holds during the call because the
            // nested read writes only inside that element and does not grow this list.
            if (!readValue(array.emplace_back(), depth + 1)) return false;
            skipWhitespace();
            if (atEnd()) return fail(s_.size(), "unexpected end");
            char c = s_[pos_];
            if (c == ',') {
                ++pos_;
            } else if (c == ']') {
                ++pos_;
                return true;
            } else {
                return fail(pos_, "expected , or ]");
            }
        }
    }

    // Finds where the value of a key goes, as JSONObject::setValue would: a
    // repeated key keeps its first place and takes the later value. Large
    // objects get a temporary index so that a document with many keys does
    // not take quadratic time.
    class KeyPlaces {
    public:
        // With fewer entries than this the keys are scanned, from here on they are hashed. It must
        // not exceed 32, since asciiKeys_ has one bit for each scanned entry.
        static constexpr size_t kIndexFrom = 16;

        JSONValue& slot(std::vector<JSONObject::Entry>& entries, std::string&& key, bool ascii) {
            if (entries.size() < kIndexFrom) {
                for (size_t i = 0; i < entries.size(); ++i) {
                    const std::string& existing = entries[i].key;
                    // If both keys are known to be ASCII, differing bytes settle the matter and
                    // the costlier comparison is skipped. A clear bit means only that the key is
                    // not known to be ASCII.
                    const bool bothAscii = ascii && (asciiKeys_ & (1u << i));
                    if (existing == key || (!bothAscii && jsonTextEqual(existing, key))) {
                        return entries[i].value;
                    }
                }
                // entries.size() is the place the new entry takes when it is appended below.
                if (ascii) asciiKeys_ |= 1u << entries.size();
            } else {
                // Built once, by the first key that finds kIndexFrom entries present. After that
                // each new key is added in the same step that looks it up.
                if (index_.empty()) {
                    for (size_t i = 0; i < entries.size(); ++i) {
                        index_.emplace(comparableKey(entries[i].key), i);
                    }
                }
                // One call searches and registers. A known key yields its old place; a new one is
                // entered under the place of the entry appended below. In both cases the index
                // gets its own normalized copy, so key itself can still be moved from.
                auto [it, inserted] = index_.emplace(comparableKey(key), entries.size());
                if (!inserted) return entries[it->second].value;
            }
            // The reference is good until the next entry is appended, which can move the vector's
            // storage.
            return entries.emplace_back(JSONObject::Entry{std::move(key), JSONValue()}).value;
        }

    private:
        uint32_t asciiKeys_ = 0;  // bit i: the key of entry i is ASCII (first kIndexFrom)
        std::unordered_map<std::string, size_t> index_;
    };

    bool readObject(JSONValue& out, int depth) {
        ++pos_;
        skipWhitespace();
        auto& object = out.storage_.emplace<JSONObject>();
        // Entries go straight into the vector, bypassing setValue and its linear search. Keeping
        // keys unique and nonAsciiKeys_ up to date is therefore this function's job.
        auto& entries = object.entries_;
        if (!atEnd() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        skipWhitespace();
        if (atEnd()) return fail(s_.size(), "expected a key");
        KeyPlaces places;
        while (true) {
            if (s_[pos_] != '"') return fail(pos_, "expected a key");
            std::string key;
            if (!readString(key)) return false;
            // Copied now, because reading the value may read further strings and overwrite the
            // member.
            const bool ascii = lastStringAscii_;
            if (!ascii) object.nonAsciiKeys_ = true;
            skipWhitespace();
            if (atEnd() || s_[pos_] != ':') return fail(pos_, "expected :");
            ++pos_;
            skipWhitespace();
            // The entry's place is fixed before its value is read; nothing
            // inside the value can touch this object's entries.
            if (!readValue(places.slot(entries, std::move(key), ascii), depth + 1)) return false;
            skipWhitespace();
            if (atEnd()) return fail(s_.size(), "unexpected end");
            char c = s_[pos_];
            if (c == '}') {
                ++pos_;
                return true;
            }
            if (c != ',') return fail(pos_, "expected , or }");
            ++pos_;
            skipWhitespace();
            // The head of the loop looks at s_[pos_] without a test, so the end has to be caught
            // here. A closing brace after a comma is refused there as "expected a key".
            if (atEnd()) return fail(s_.size(), "expected a key");
        }
    }

    std::string_view s_;
    // The next byte to read; never beyond s_.size(), which the calls to substr rely on.
    size_t pos_ = 0;
    bool lastStringAscii_ = true;
    std::optional<JSONValue::ParseError> error_;
};

// JSONObject

JSONObject::JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
    // Going through setValue merges repeated keys: the first one keeps its place and the last
    // value wins.
    for (const auto& [key, value] : pairs) setValue(key, value);
}

JSONObject::JSONObject(std::vector<std::pair<std::string, JSONValue>> pairs) {
    for (auto& [key, value] : pairs) setValue(key, std::move(value));
}

std::vector<std::string> JSONObject::keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.key);
    return keys;
}

// The result points into entries_, so adding or removing entries can leave it dangling.
const JSONValue* JSONObject::value(std::string_view key) const {
    // Keys are unique under NFC, so an exact match is the only match.
    for (const auto& entry : entries_) {
        if (entry.key == key) return &entry.value;
    }
    // With ASCII on both sides the failed exact search is final. Otherwise a key may be present in
    // another spelling, such as a letter with a separate combining accent, and a second search
    // compares under NFC.
    if (!nonAsciiKeys_ && isAscii(key)) return nullptr;
    for (const auto& entry : entries_) {
        if (jsonTextEqual(entry.key, key)) return &entry.value;
    }
    return nullptr;
}

void JSONObject::setValue(std::string_view key, std::optional<JSONValue> value) {
    // An empty optional removes the key, while a JSONValue that holds null is stored like any
    // other value. Replacing keeps both the place and the existing spelling of the key.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!jsonTextEqual(entries_[i].key, key)) continue;
        if (value) {
            entries_[i].value = std::move(*value);
        } else {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    if (!value) return;
    // value() skips its NFC search while this is false, so it must be raised before such a key can
    // be looked up. Removing entries does not lower it, which costs a slower search but cannot
    // hide a match.
    if (!isAscii(key)) nonAsciiKeys_ = true;
    entries_.push_back({std::string(key), std::move(*value)});
}

JSONObject::Entry JSONObject::removeEntry(size_t index) {
    // index must name an existing entry. The entry is moved out before erase shifts the later ones
    // down by one place.
    Entry removed = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

bool JSONObject::operator==(const JSONObject& other) const {
    // Keys are unique on both sides, so with equal counts a partner for each entry here leaves
    // none over there, and searching in one direction is enough.
    if (entries_.size() != other.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        // Most comparisons are of objects in the same order: skip the search.
        const JSONValue* theirs =
            entry.key == other.entries_[i].key ? &other.entries_[i].value : other.value(entry.key);
        if (!theirs || !(*theirs == entry.value)) return false;
    }
    return true;
}

bool JSONObject::Entry::operator==(const Entry& other) const {
    return jsonTextEqual(key, other.key) && value == other.value;
}

// JSONValue

std::string JSONValue::ParseError::description() const {
    return message + " at byte " + std::to_string(offset);
}

Result<JSONValue, JSONValue::ParseError> JSONValue::parse(std::string_view bytes) {
    return JSONReader(bytes).read();
}

std::string JSONValue::serialized() const {
    std::string out;
    appendValue(out, *this, false);
    return out;
}

std::string JSONValue::compactSerialized() const {
    std::string out;
    appendValue(out, *this, true);
    return out;
}

std::string JSONValue::quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

// None for a value that is not a number, for a fraction, and for a size of 1e15 or more.
std::optional<int64_t> JSONValue::intValue() const {
    auto number = numberValue();
    if (!number) return std::nullopt;
    return integralValue(*number);
}

std::optional<bool> JSONValue::boolValue() const {
    if (const bool* b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
    if (const double* d = std::get_if<double>(&storage_)) return *d;
    return std::nullopt;
}

StoredValue JSONValue::storedValue() const {
    switch (kind()) {
        case Kind::null:
            return StoredValue(nullptr);
        case Kind::boolean:
            return StoredValue(*boolValue());
        case Kind::number:
            // 3.0 is stored as the integer 3, while 2.5 and 1e15 stay doubles.
            if (auto integer = intValue()) return StoredValue(*integer);
            return StoredValue(*numberValue());
        case Kind::string:
            return StoredValue(*stringValue());
        case Kind::array: {
            StoredValue::Array array;
            array.reserve(arrayValue()->size());
            for (const auto& element : *arrayValue()) array.push_back(element.storedValue());
            return StoredValue(std::move(array));
        }
        case Kind::object: {
            StoredValue::Dictionary dictionary;
            for (const auto& entry : objectValue()->entries()) {
                // The order of the entries is given up here, as the dictionary sorts by key.
                dictionary.insert_or_assign(entry.key, entry.value.storedValue());
            }
            return StoredValue(std::move(dictionary));
        }
    }
    return StoredValue(nullptr);
}

std::optional<JSONValue> JSONValue::fromStoredValue(const StoredValue& value) {
    struct Visitor {
        std::optional<JSONValue> operator()(std::nullptr_t) const { return JSONValue(); }
        std::optional<JSONValue> operator()(bool b) const { return JSONValue(b); }
        std::optional<JSONValue> operator()(int64_t i) const { return JSONValue(i); }
        std::optional<JSONValue> operator()(double d) const { return JSONValue(d); }
        std::optional<JSONValue> operator()(const std::string& s) const { return JSONValue(s); }
        std::optional<JSONValue> operator()(const StoredValue::Data&) const {
            // Data anywhere inside makes the whole conversion give none: the list and dictionary
            // cases pass the failure up rather than leave out the element.
            return std::nullopt;
        }
        std::optional<JSONValue> operator()(const StoredValue::Array& array) const {
            JSONArray out;
            out.reserve(array.size());
            for (const auto& element : array) {
                auto converted = fromStoredValue(element);
                if (!converted) return std::nullopt;
                out.push_back(std::move(*converted));
            }
            return JSONValue(std::move(out));
        }
        std::optional<JSONValue> operator()(const StoredValue::Dictionary& dictionary) const {
            // The map iterates in byte order, which is scalar order for UTF-8.
            JSONObject out;
            for (const auto& [key, element] : dictionary) {
                auto converted = fromStoredValue(element);
                if (!converted) return std::nullopt;
                // Two dictionary keys that differ in bytes but agree under NFC end up as one
                // entry, with the place of the first and the value of the second.
                out.setValue(key, std::move(*converted));
            }
            return JSONValue(std::move(out));
        }
    };
    return std::visit(Visitor{}, value.storage);
}

bool JSONValue::operator==(const JSONValue& other) const {
    // From here on the kinds agree, so the accessor used in each case has a value on both sides.
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::null:
            return true;
        case Kind::boolean:
            return *boolValue() == *other.boolValue();
        case Kind::number:
            // Compared as doubles: 0.0 equals -0.0, and a NaN is unequal even to itself.
            return *numberValue() == *other.numberValue();
        case Kind::string:
            return jsonTextEqual(*stringValue(), *other.stringValue());
        case Kind::array:
            return *arrayValue() == *other.arrayValue();
        case Kind::object:
            return *objectValue() == *other.objectValue();
    }
    return false;
}

}  // namespace tarn
