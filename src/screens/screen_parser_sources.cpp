/*
 * Reads the "sources" object of a screen file into a list of data sources, each holding a command,
 * a web request, a pushed name or a built-in reading. parseSources goes through the entries in
 * name order, first settling what the kinds share (name, interval, decimals), then making sure
 * that no more than one kind is given, and then reading that kind's own keys. The small helpers
 * above it decide which header names and values may go into a request. A fault is reported and the
 * walk moves on to the next source, so one pass can report faults in several.
 */
#include "screens/screen_parser.h"
#include "screens/screen_parser_rules.h"

#include "base/hex.h"

namespace tarn {

using namespace screen_rules;

namespace {

// A field name's token characters: letters, digits and these.
constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";

// The cast is needed because isalnum is undefined for negative values, which a byte above 0x7F
// becomes where char is signed. The empty check matters too, since all_of is true for an empty
// name.
bool isHeaderName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               kTokenMarks.find(c) != std::string_view::npos;
    });
}

// A header is sent as its bytes stand: a line break would start another
// header or request.
bool breaksTheLine(std::string_view value) {
    // The length of 3 is given because the set contains a NUL, at which a view made from the bare
    // literal would end.
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The first control byte a field value may not hold (all but tab), if any.
std::optional<char> forbiddenControl(std::string_view value) {
    // Without the cast, bytes of UTF-8 text would be negative where char is signed, compare below
    // 0x20 and be refused.
    for (char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return c;
    return std::nullopt;
}

}  // namespace

// Data sources

std::vector<CustomScreen::DataSource> ScreenParser::parseSources(const JSONValue* value) {
    std::vector<CustomScreen::DataSource> sources;
    if (!value) return sources;
    const JSONObject* object = value->objectValue();
    if (!object) {
        error("sources", "must be an object of named sources");
        return sources;
    }
    // Checked before entries are copied or sorted, so an oversized object costs no more than this
    // one message.
    if (object->entries().size() > kSourceLimit) {
        error("sources", "too many sources: " + std::to_string(object->entries().size()) +
                             ", the limit is " + std::to_string(kSourceLimit) + " per file");
        return sources;
    }
    std::vector<const JSONObject::Entry*> entries;
    for (const auto& entry : object->entries()) entries.push_back(&entry);
    // Sorting pointers leaves the parsed object untouched and makes the order of messages and of
    // the returned list depend on names, not on where the file puts them.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->key < b->key; });

    for (const auto* named : entries) {
        const std::string& name = named->key;
        const std::string path = "sources." + name;
        if (!Template::isValidKey(name)) {
            error(path,
                  "a source name may use letters, digits, _ . and -, starting with a letter "
                  "or _");
            continue;
        }
        const JSONObject* source = named->value.objectValue();
        if (!source) {
            error(path, "must be an object");
            continue;
        }
        warnUnknownKeys(*source, path, kSourceKeys);

        // Looked up early and without a message because the default interval depends on it. An
        // unknown name stays empty here and is reported in the "builtin" branch below.
        std::optional<BuiltinSource> builtinName;
        if (const JSONValue* builtin = source->value("builtin")) {
            if (const std::string* written = builtin->stringValue()) {
                builtinName = fromRawValue<BuiltinSource>(*written);
            }
        }
        const bool isPush = source->value("push") != nullptr;
        // A built-in reading brings its own default, such as 5 seconds for cpu; the other kinds
        // start from 60.
        double interval = builtinName ? defaultInterval(*builtinName) : 60;
        if (const auto every = number(*source, "every", path)) {
            if (*every < 1) error(path + ".every", "must be at least 1 second");
            // An interval below 1 is an error, yet it is still raised to 1 for sources that are
            // read on a schedule: 0.2 is stored as 1. A push source keeps the number as written,
            // since "every" does not apply to it.
            interval = isPush ? *every : std::max(*every, 1.0);
        }

        std::optional<int> decimals;
        if (source->value("decimals")) {
            if (const auto whole = wholeNumber(*source, "decimals", path)) {
                if (*whole < 0 || *whole > 6) {
                    error(path + ".decimals", "must be between 0 and 6");
                } else {
                    decimals = static_cast<int>(*whole);
                }
            }
        }

        // Has to be settled before the branches below, which take the first kind they find and
        // would silently ignore a second. With "shell" and "url" present the message reads: has
        // "shell" and "url"; a source is one of them.
        std::vector<std::string> kinds;
        for (std::string_view key : {"shell", "url", "push", "builtin"}) {
            if (source->value(key)) kinds.push_back(quotedText(key));
        }
        if (kinds.size() > 1) {
            error(path, "has " + joined(kinds, " and ") + "; a source is one of them");
            continue;
        }
        if (!isPush && source->value("expires")) {
            warning(path + ".expires", "only applies to a \"push\" source");
        }

        // Stays empty when the kind's main value is refused, which keeps the source out of the
        // list.
        std::optional<CustomScreen::DataSource::Kind> kind;
        if (source->value("builtin")) {
            const auto written = text(*source, "builtin", path);
            if (written && builtinName) {
                for (std::string_view key : {"field", "headers"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key), "does not apply to a \"builtin\" source");
                    }
                }
                kind = *builtinName;
            } else if (written) {
                error(path + ".builtin",
                      quotedText(*written) + " is not a built-in value; use " + builtinNames());
            }
        } else if (isPush) {
            const auto written = text(*source, "push", path);
            if (written && PushedValues::isValidName(*written)) {
                for (std::string_view key : {"field", "headers", "every"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key),
                                "does not apply to a \"push\" source: nothing is fetched");
                    }
                }
                // No expiry is set unless "expires" gives one. A number below 1 is reported but
                // still stored.
                CustomScreen::DataSource::Push push{*written, std::nullopt};
                if (const auto expires = number(*source, "expires", path)) {
                    if (*expires < 1) error(path + ".expires", "must be at least 1 second");
                    push.expires = *expires;
                }
                kind = std::move(push);
            } else {
                error(path + ".push",
                      "must be the name values are pushed under with `tarn set <name> <value>`: "
                      "up to 64 letters, digits, _ . and -");
            }
        } else if (source->value("shell")) {
            const auto written = text(*source, "shell", path);
            if (written && written->find('\0') != std::string::npos) {
                // The shell would read the command only up to it.
                error(path + ".shell", "must not hold a NUL character (\\u0000)");
            } else if (written && !trimSpacesAndTabs(*written).empty()) {
                for (std::string_view key : {"field", "headers"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key), "only applies to a \"url\" source");
                    }
                }
                kind = CustomScreen::DataSource::Shell{*written};
            } else {
                error(path + ".shell", "must be a command line");
            }
        } else if (source->value("url")) {
            const auto written = text(*source, "url", path);
            std::optional<Url> url;
            if (written) url = Url::parse(*written);
            // The parsed form is used for this check alone; the request keeps the address as the
            // file wrote it.
            if (!url || !url->isWeb()) {
                error(path + ".url", "must be an http or https URL");
            } else {
                CustomScreen::DataSource::Url request{*written, std::nullopt, {}};
                if (const JSONValue* headers = source->value("headers")) {
                    bool valid = headers->objectValue() != nullptr;
                    // A map orders the headers by name and, if a name comes twice, keeps the later
                    // value. Names that differ in case are separate entries.
                    std::map<std::string, std::string> map;
                    if (valid) {
                        for (const auto& header : headers->objectValue()->entries()) {
                            const std::string* headerValue = header.value.stringValue();
                            if (!headerValue) {
                                valid = false;
                                break;
                            }
                            map[header.key] = *headerValue;
                        }
                    }
                    // One bad header leaves the source without any; the error
                    // keeps the screen off the device anyway.
                    bool sendable = valid;
                    // Also runs when a value of the wrong type ended the loop above early, so the
                    // headers collected before it still get their own messages.
                    for (const auto& [headerName, headerValue] : map) {
                        if (!isHeaderName(headerName)) {
                            error(path + ".headers",
                                  quotedText(headerName) +
                                      " is not a header name: use letters, digits and " +
                                      std::string(kTokenMarks));
                            sendable = false;
                        } else if (breaksTheLine(headerValue)) {
                            error(path + ".headers." + headerName,
                                  "must not hold a line break (CR or LF) or a NUL character "
                                  "(\\u0000)");
                            sendable = false;
                        } else if (auto control = forbiddenControl(headerValue)) {
                            std::string escaped = "\\u00";
                            appendHexByte(escaped, static_cast<uint8_t>(*control));
                            error(path + ".headers." + headerName,
                                  "must not hold a control character other than tab (" +
                                      escaped + ")");
                            sendable = false;
                        }
                    }
                    if (!valid) error(path + ".headers", "must be an object of strings");
                    if (sendable) request.headers = std::move(map);
                }
                // Optional: without "field" the request simply has none.
                request.field = text(*source, "field", path);
                kind = std::move(request);
            }
        } else {
            error(path,
                  "needs \"shell\" (a command), \"url\", \"push\" (a name for `tarn set`), "
                  "or \"builtin\" (" +
                      builtinNames() + ")");
        }
        // Reached with errors in "every", "decimals", "headers" or "expires" as well, so being in
        // the list does not mean the source was free of faults; the reported errors tell that.
        if (kind) sources.push_back({name, std::move(*kind), interval, decimals});
    }
    return sources;
}

}  // namespace tarn
