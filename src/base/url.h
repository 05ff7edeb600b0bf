#pragma once
// A URL split into its parts by the generic syntax. Text that a URL may not
// hold as it stands (spaces, quotation marks, braces, non-ASCII, a "%" without
// two hexadecimal digits, a second "#") does not parse; nothing is escaped or
// decoded.
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct Url {
    // Empty for a relative reference.
    std::string scheme;
    // Present only when the text has an authority ("//...") with a non-empty
    // host; IPv6 hosts without their brackets.
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None for the empty text and for text that is not a URL.
    static std::optional<Url> parse(std::string_view text);

    // An http or https address (the scheme in any letter case) with a host.
    bool isWeb() const;

    bool operator==(const Url&) const = default;
};

// Every byte of the text as %XX (upper-case hexadecimal) except the unreserved
// characters (letters, digits, "-", ".", "_", "~") and those in `keep`.
std::string percentEncoded(std::string_view text, std::string_view keep = {});

}  // namespace tarn
