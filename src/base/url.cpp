/*
 * A URL is taken apart from the outside in: the characters are checked over the whole text, then
 * scheme, fragment, query and authority are cut off in that order, and the remainder is the path.
 * The order matters because each delimiter has its meaning only in what the earlier cuts left. A
 * failure at any stage makes Url::parse return none, so no half-filled Url gets out.
 * percentEncoded is independent of parsing and shares only the character tests.
 */
#include "base/url.h"

#include <charconv>

#include "base/hex.h"
#include "base/unicode.h"

namespace tarn {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return hexDigitValue(c) >= 0;
}

// Unreserved, reserved and "%" characters.
bool isUrlCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool hasValidCharacters(std::string_view text) {
    bool seenFragment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!isUrlCharacter(c)) return false;
        // The length test comes first so that a "%" near the end reads nothing past it: in "%4"
        // the index 0 + 2 reaches the size 2 and the text is refused.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return false;
        if (c == '#') {
            if (seenFragment) return false;
            seenFragment = true;
        }
    }
    return true;
}

// The scheme's length when the text begins with one and its ":"; else 0.
size_t schemeLength(std::string_view text) {
    // The first character must be a letter, so ":x" and "//host:80" have no scheme, while
    // "localhost:80" yields 9 and is read as scheme "localhost" with path "80".
    if (text.empty() || !isAlpha(text[0])) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        // A "/" ahead of the colon ends the search, which keeps "a/b:c" a relative reference.
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

bool parseAuthority(std::string_view authority, Url& url) {
    // User information, up to the last "@", is skipped and not stored in the Url.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        // The colons inside brackets belong to the address. In "[::1]:8080" close is 4, so the
        // host is "::1" and the port text is "8080".
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
        host = host.substr(1, close - 1);
    } else {
        if (host.find_first_of("[]") != std::string_view::npos) return false;
        if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
        }
    }
    // A colon with nothing after it, as in "host:", is accepted and leaves the port unset.
    if (!port.empty()) {
        int value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The number must use up the whole text, so "80a" fails, as does a value too large for
        // int.
        if (error != std::errc() || end != port.data() + port.size() || value < 0) return false;
        url.port = value;
    }
    if (!host.empty()) url.host = std::string(host);
    return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || !hasValidCharacters(text)) return std::nullopt;
    Url url;
    std::string_view rest = text;
    if (size_t length = schemeLength(rest); length > 0) {
        url.scheme = std::string(rest.substr(0, length));
        rest.remove_prefix(length + 1);
    }
    // The fragment goes before the query because a "?" after "#" belongs to the fragment: "a#b?c"
    // has the fragment "b?c" and no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The query is already gone, so a "/" inside it cannot be mistaken for the start of the
        // path.
        size_t slash = rest.find('/');
        if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Brackets pass the character check for the sake of IPv6 hosts, but a path may not hold them.
    if (rest.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

bool Url::isWeb() const {
    const std::string lower = unicode::asciiLowerCase(scheme);
    return host && (lower == "http" || lower == "https");
}

std::string percentEncoded(std::string_view text, std::string_view keep) {
    std::string out;
    for (char c : text) {
        if (isAlpha(c) || isDigit(c) || std::string_view("-._~").find(c) != std::string_view::npos ||
            keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            // Multi-byte characters are escaped byte by byte, so an e with acute accent becomes
            // %C3%A9. A "%" becomes %25 unless kept, so encoding twice changes the text again.
            appendHexByte(out, static_cast<uint8_t>(c), HexLetters::upper);
        }
    }
    return out;
}

}  // namespace tarn
