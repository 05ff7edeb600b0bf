/*
 * Keeps named texts in memory and mirrors them to one JSON file. Construction fills the map
 * through load() and decode(); set() checks a push, edits a copy of the map, writes that copy
 * through encode(), and only then makes it current and fires onChange. When load() has to leave a
 * file in place, it records the reason in kept_, which write() checks before it touches the disk,
 * so set() and save() both fail from then on.
 */
#include "screens/pushed_values.h"

#include <charconv>

#include "base/files.h"
#include "base/json_value.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/reference_date.h"
#include "base/unicode.h"

namespace tarn {
namespace {

constexpr Logger pushedValuesLog("screens");

// Plain range comparisons keep the answer independent of the locale, and bytes from 0x80 up are
// refused whether char is signed or not.
bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Without a format, to_chars gives the shortest text that reads back as the same double, with a
// point in any locale. 64 bytes hold the longest such text, so the error code is not looked at.
std::string numberJSON(double number) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

}  // namespace

PushedValues::PushedValues(std::optional<std::filesystem::path> file, WallTime now)
    : file_(std::move(file)) {
    load(now);
}

std::filesystem::path PushedValues::filePath() {
    return paths::dataDirectory() / "pushed-values.json";
}

// True for an empty name as well; isValidName() adds the length checks.
bool PushedValues::hasOnlyNameCharacters(std::string_view name) {
    for (char c : name) {
        if (!isNameByte(c)) return false;
    }
    return true;
}

bool PushedValues::isValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && hasOnlyNameCharacters(name);
}

// The pointer leads into entries_. A successful set() replaces the whole map, so the pointer must
// not be kept across one, even when another name is pushed.
const PushedValues::Entry* PushedValues::entry(std::string_view name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::string> PushedValues::set(std::string_view name, std::string_view value,
                                             WallTime date) {
    if (!isValidName(name)) return "a name is up to 64 letters, digits, _ . and -";
    if (value.size() > kMaxValueBytes) {
        return "a value may be " + std::to_string(kMaxValueBytes / 1024) + " KB at most";
    }
    if (unicode::trimWhiteSpace(value).empty()) return "the value is empty";

    // Work on a copy: if the write fails, an eviction or a replaced value must not show in
    // entries_.
    Entries entries = entries_;
    // Replacing an existing name needs no room, so only a new name in a full map evicts.
    if (!entries.contains(name) && entries.size() >= kMaxEntries) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // With equal dates the strict comparison keeps the first in name order: of "a" and "b"
            // pushed at the same moment, "a" goes.
            if (it->second.date < oldest->second.date) oldest = it;
        }
        entries.erase(oldest);
    }
    const std::string key(name);
    entries.insert_or_assign(key, Entry{std::string(value), date});
    // A value that is not on disk would be gone after a restart: the push
    // fails and the store stays as it was.
    if (auto failure = write(entries)) return "the value was not saved: " + *failure;
    // The map is replaced before the signal, so a listener that calls entry() finds the new value.
    entries_ = std::move(entries);
    onChange(key);
    return std::nullopt;
}

void PushedValues::save() const {
    if (auto failure = write(entries_)) pushedValuesLog.warning(*failure);
}

std::optional<std::string> PushedValues::write(const Entries& entries) const {
    // Having no file counts as success, so set() still stores the value in memory.
    if (!file_) return std::nullopt;
    if (kept_) return "Cannot write " + file_->string() + ": " + *kept_;
    // Through a symbolic link to its target, never over a read-only file or a
    // FIFO; private to the user, as scripts may push what others should not read.
    const auto written = files::replaceContents(*file_, encode(entries), 0600);
    if (!written.ok()) return written.error().description();
    return std::nullopt;
}

std::string PushedValues::encode(const Entries& entries) {
    std::string out = "{";
    for (const auto& [name, entry] : entries) {
        // The length is 1 just after the opening brace, so the comma starts with the second entry.
        if (out.size() > 1) out += ',';
        out += JSONValue::quoted(name);
        out += ":{\"text\":";
        out += JSONValue::quoted(entry.text);
        out += ",\"date\":";
        out += numberJSON(secondsSinceReferenceDate(entry.date));
        out += '}';
    }
    return out + "}";
}

// All or nothing: one member without a text "text" and a numeric "date" rejects the whole file.
// Other fields in a member are ignored.
std::optional<PushedValues::Entries> PushedValues::decode(std::string_view bytes) {
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed.ok()) return std::nullopt;
    const JSONObject* object = parsed->objectValue();
    if (!object) return std::nullopt;
    Entries entries;
    for (const auto& member : object->entries()) {
        const JSONObject* fields = member.value.objectValue();
        if (!fields) return std::nullopt;
        const JSONValue* text = fields->value("text");
        const JSONValue* date = fields->value("date");
        if (!text || !text->stringValue() || !date || !date->numberValue()) return std::nullopt;
        entries.insert_or_assign(
            member.key,
            Entry{*text->stringValue(), wallTimeFromReferenceSeconds(*date->numberValue())});
    }
    return entries;
}

void PushedValues::load(WallTime now) {
    if (!file_) return;
    // The callback returns none to accept the bytes, or a text to declare them damaged. An empty
    // text means there is no detail to add, and entries_ is assigned only after a full decode, so
    // a damaged file leaves it empty.
    const auto loaded = files::loadStore(
        *file_, kMaxFileBytes, now, [this](const std::string& bytes) -> std::optional<std::string> {
            auto decoded = decode(bytes);
            if (!decoded) return std::string();
            entries_ = std::move(*decoded);
            return std::nullopt;
        });
    using Outcome = files::LoadedStore::Outcome;
    const std::string why =
        loaded.damage && !loaded.damage->empty() ? " (" + *loaded.damage + ")" : "";
    if (loaded.outcome == Outcome::setAside) {
        pushedValuesLog.warning("Pushed values file " + file_->string() + " is unreadable" + why +
                                "; moved it to " + loaded.aside.filename().string() +
                                " and started empty");
    } else if (loaded.outcome == Outcome::kept) {
        // What cannot be read may still be the user's: no push replaces it.
        kept_ = loaded.kept;
        // Without damage the file could not be read at all, and the error alone explains it; with
        // damage it was read but rejected, and the error tells why the move failed.
        if (!loaded.damage)
            pushedValuesLog.warning(loaded.error.description() +
                                    "; started empty and left the file as it is");
        else
            pushedValuesLog.warning("Pushed values file " + file_->string() + " is unreadable" +
                                    why + " and cannot be moved aside (" + loaded.error.reason() +
                                    "); started empty and left the file as it is");
    }
}

}  // namespace tarn
