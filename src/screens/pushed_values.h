#pragma once
// Values pushed from a terminal with the command-line tool's "set": a short
// text under a name, with the time it was pushed. At most 64 entries; a new
// name beyond that evicts the entry pushed longest ago. Every accepted push
// rewrites pushed-values.json atomically, through a symbolic link to its
// target; a new file is made 0600 less the umask. Main thread only.
//
// A file that cannot be decoded, or is larger than kMaxFileBytes, starts the
// store empty and is moved aside to "pushed-values.json.corrupt-<time>" (under
// a free name) so the next push does not destroy it. One that cannot be read
// for another reason, or cannot be moved aside, also starts the store empty
// but stays as it is: every push is refused, saying why, while the store lives.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/scheduler.h"
#include "base/signal.h"

namespace tarn {

class PushedValues {
public:
    struct Entry {
        std::string text;  // as pushed, surrounding white space included
        WallTime date;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr size_t kMaxValueBytes = 8192;
    // Far above what 64 entries take, even written with every byte escaped.
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    // Loads the file; with no file (a test run) nothing is read or written.
    // `now` names a damaged file when it is moved aside.
    PushedValues(std::optional<std::filesystem::path> file, WallTime now);

    // The data folder's "pushed-values.json".
    static std::filesystem::path filePath();
    // 1 to 64 bytes, each an ASCII letter, digit, "_", "." or "-".
    static bool isValidName(std::string_view name);
    static bool hasOnlyNameCharacters(std::string_view name);

    // None when stored (saved, then onChange); otherwise the sentence that
    // says why, a failed write included, and nothing changed.
    std::optional<std::string> set(std::string_view name, std::string_view value, WallTime date);
    // Writes every entry; a failure is logged and otherwise ignored.
    void save() const;

    const Entries& entries() const { return entries_; }
    const Entry* entry(std::string_view name) const;
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // The file form: {"name":{"text":"...","date":<seconds since 2001>}}, compact.
    static std::string encode(const Entries& entries);
    // None unless the bytes are such an object of such objects.
    static std::optional<Entries> decode(std::string_view bytes);

    // With the name, after a push was stored.
    Signal<const std::string&> onChange;

private:
    void load(WallTime now);
    // Why the entries could not be written, or none.
    std::optional<std::string> write(const Entries& entries) const;

    std::optional<std::filesystem::path> file_;
    Entries entries_;
    // Why the file found at start is left as it is; writes are refused then.
    std::optional<std::string> kept_;
};

}  // namespace tarn
