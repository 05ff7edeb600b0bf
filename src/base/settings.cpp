/*
 * Serves typed reads over key-value stores, one held in memory and one mirrored to a JSON file. A
 * typed read calls the virtual object() once and turns the result into absent, present or
 * wrongType, so a store supplies lookup alone. FileSettings fills its map in the constructor;
 * later reads come from the map, while set and remove change the map first and then write it out
 * whole through save(). encode and decode are the two directions of the file form and must change
 * together. A load that leaves the file in place sets kept_, and each later save then fails before
 * it reaches the file.
 */
#include "base/settings.h"

#include <cmath>

#include "base/base64.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"

namespace tarn {
namespace {

const Logger settingsLog("settings");

template <typename T>
Settings::Read<T> present(T value) {
    return {Settings::Presence::present, std::move(value)};
}

template <typename T>
Settings::Read<T> readAs(const std::optional<StoredValue>& stored) {
    // Only a missing key is absent. A stored null gets past this test and, matching no T read
    // here, ends as wrongType.
    if (!stored) return {};
    if (auto v = std::get_if<T>(&stored->storage)) return present(*v);
    return {Settings::Presence::wrongType, std::nullopt};
}

}  // namespace

Settings::Read<bool> Settings::boolean(std::string_view key) const {
    return readAs<bool>(object(key));
}

Settings::Read<int64_t> Settings::integer(std::string_view key) const {
    auto stored = object(key);
    if (stored) {
        // A whole double converts, 3.0 to 3, while 3.5 falls through to readAs and comes out as
        // wrongType. The bound lies just under 2^53 (about 9.007e15), up to which a double holds
        // every integer exactly, so the cast neither overflows nor picks a neighbour.
        if (auto d = std::get_if<double>(&stored->storage);
            d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.0e15)
            return present(static_cast<int64_t>(*d));
    }
    return readAs<int64_t>(stored);
}

Settings::Read<double> Settings::real(std::string_view key) const {
    auto stored = object(key);
    if (stored) {
        // Above 2^53 in magnitude the conversion may round to the nearest double; the read still
        // counts as present.
        if (auto i = std::get_if<int64_t>(&stored->storage))
            return present(static_cast<double>(*i));
    }
    return readAs<double>(stored);
}

Settings::Read<std::string> Settings::string(std::string_view key) const {
    return readAs<std::string>(object(key));
}

Settings::Read<StoredValue::Data> Settings::data(std::string_view key) const {
    return readAs<StoredValue::Data>(object(key));
}

Settings::Read<StoredValue::Dictionary> Settings::dictionary(std::string_view key) const {
    return readAs<StoredValue::Dictionary>(object(key));
}

Settings::Read<JSONValue> Settings::json(std::string_view key) const {
    auto stored = object(key);
    if (!stored) return {};
    // A value without a JSON form, such as data, gives none here and is reported as wrongType.
    if (auto value = JSONValue::fromStoredValue(*stored)) return present(std::move(*value));
    return {Presence::wrongType, std::nullopt};
}

std::optional<StoredValue> MemorySettings::object(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // Returned as a copy, so the result stays valid after a later set or remove of the key.
    return it->second;
}

void MemorySettings::set(std::string_view key, StoredValue value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

void MemorySettings::remove(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

FileSettings::FileSettings(std::filesystem::path file, WallTime now) : file_(std::move(file)) {
    // Runs after the members have their defaults, so load can fill values_ and set kept_.
    load(now);
}

std::filesystem::path FileSettings::defaultFile() {
    return paths::configDirectory() / "settings.json";
}

void FileSettings::load(WallTime now) {
    const auto loaded = files::loadStore(
        file_, kFileLimit, now, [this](const std::string& text) -> std::optional<std::string> {
            auto parsed = JSONValue::parse(text);
            // object points into parsed, so parsed has to outlive the loop below.
            const JSONObject* object = parsed.ok() ? parsed->objectValue() : nullptr;
            if (!object) return parsed.ok() ? "not an object" : parsed.error().description();
            // Reached once the whole text has been accepted, so a rejected file leaves no partial
            // settings in values_.
            for (const auto& entry : object->entries())
                values_.insert_or_assign(entry.key, decode(entry.value));
            return std::nullopt;
        });
    using Outcome = files::LoadedStore::Outcome;
    // kept_ stays empty in this case, so the next save writes a new file at the old path.
    if (loaded.outcome == Outcome::setAside) {
        settingsLog.error("Settings file " + file_.string() + " is unreadable (" + *loaded.damage +
                          "); moved it to " + loaded.aside.filename().string() +
                          " and started with defaults");
    } else if (loaded.outcome == Outcome::kept) {
        // What cannot be read may still be the user's: no save replaces it.
        kept_ = loaded.kept;
        // No signal is raised: this runs inside the constructor, before a listener can connect.
        // Owners read saveProblem() afterwards instead.
        saveProblem_ = loaded.kept;
        if (!loaded.damage)
            settingsLog.error(loaded.error.description() +
                              "; starting with default settings and leaving the file as it is");
        else
            settingsLog.error("Settings file " + file_.string() + " is unreadable (" +
                              *loaded.damage + ") and cannot be moved aside (" +
                              loaded.error.reason() +
                              "); started with defaults and left the file as it is");
    }
}

// On failure the changes stay in values_, and the next save tries again with all of them. unsaved_
// limits the log to one line per run of failures, while saveProblem_ follows the reason. Two
// failures for different reasons and then a success, starting from no problem, give one log line
// and three signals.
void FileSettings::save() {
    // Through a symbolic link to its target, never over a read-only file nor
    // over the one left as it was found.
    auto write = [this]() -> Result<Unit, files::FileError> {
        if (kept_) return fail(files::FileError{"Cannot write " + file_.string() + ": " + *kept_});
        JSONObject object;
        for (const auto& [key, value] : values_) object.setValue(key, encode(value));
        return files::replaceContents(file_, JSONValue(std::move(object)).serialized() + "\n",
                                      0600);
    };
    const auto written = write();
    std::optional<std::string> problem;
    if (written.ok()) {
        unsaved_ = false;
    } else {
        // The bare kept_ text equals what load put in saveProblem_, so a refused save compares
        // equal below and raises no signal.
        problem = kept_ ? *kept_ : written.error().reason();
        if (!unsaved_) {
            unsaved_ = true;
            settingsLog.error("Settings cannot be saved (" + written.error().description() +
                              "); changes last until Tarn quits");
        }
    }
    if (problem != saveProblem_) {
        // Stored before the signal, so a listener that calls saveProblem() sees the new state.
        saveProblem_ = std::move(problem);
        saveProblemChanged();
    }
}

std::optional<StoredValue> FileSettings::object(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileSettings::set(std::string_view key, StoredValue value) {
    values_.insert_or_assign(std::string(key), std::move(value));
    save();
}

void FileSettings::remove(std::string_view key) {
    auto it = values_.find(key);
    // Removing an absent key changes nothing, so the file is not rewritten.
    if (it == values_.end()) return;
    values_.erase(it);
    save();
}

JSONValue FileSettings::encode(const StoredValue& value) {
    struct Visitor {
        JSONValue operator()(std::nullptr_t) const { return nullptr; }
        JSONValue operator()(bool b) const { return b; }
        JSONValue operator()(int64_t i) const { return i; }
        JSONValue operator()(double d) const {
            // Written plainly, 3.0 could come back as the integer 3; {"$double": 3} keeps its
            // type. 2.5 needs no wrapper.
            if (std::isfinite(d) && std::trunc(d) == d) return JSONObject{{"$double", d}};
            return d;
        }
        JSONValue operator()(const std::string& s) const { return s; }
        JSONValue operator()(const StoredValue::Data& d) const {
            return JSONObject{{"$data", base64::encode(d)}};
        }
        JSONValue operator()(const StoredValue::Array& a) const {
            JSONArray out;
            // Elements go through encode again, so wrapped doubles and data can occur at any
            // depth.
            for (const auto& v : a) out.push_back(encode(v));
            return out;
        }
        JSONValue operator()(const StoredValue::Dictionary& d) const {
            JSONObject out;
            for (const auto& [k, v] : d) out.setValue(k, encode(v));
            return out;
        }
    };
    // std::visit needs a call for each alternative of Storage, so a type added there needs an
    // overload here and a way back in decode.
    return std::visit(Visitor{}, value.storage);
}

StoredValue FileSettings::decode(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            return nullptr;
        case JSONValue::Kind::boolean:
            return *value.boolValue();
        case JSONValue::Kind::number:
            // Integers are tried first; a number that intValue refuses, such as 2.5, comes back as
            // a double.
            if (auto i = value.intValue()) return *i;
            return *value.numberValue();
        case JSONValue::Kind::string:
            return *value.stringValue();
        case JSONValue::Kind::array: {
            StoredValue::Array out;
            for (const auto& v : *value.arrayValue()) out.push_back(decode(v));
            return out;
        }
        case JSONValue::Kind::object: {
            const JSONObject& object = *value.objectValue();
            // A wrapper is recognised by its sole key and an inner value of the fitting type.
            // Otherwise the object stays an ordinary dictionary, as with {"$double": "x"} or a
            // "$data" text that base64 cannot decode.
            if (object.entries().size() == 1) {
                const auto& [key, inner] = object.entries().front();
                if (key == "$double" && inner.numberValue()) return *inner.numberValue();
                if (key == "$data" && inner.stringValue()) {
                    if (auto bytes = base64::decode(*inner.stringValue())) return std::move(*bytes);
                }
            }
            StoredValue::Dictionary out;
            for (const auto& entry : object.entries())
                out.insert_or_assign(entry.key, decode(entry.value));
            return out;
        }
    }
    return nullptr;
}

}  // namespace tarn
