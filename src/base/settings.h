#pragma once
// The typed user-defaults store: values by key, each a StoredValue (bool,
// integer, double, text, data, list or dictionary). Typed reads tell a key
// that is absent from one that holds another type. Main thread only.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_value.h"
#include "base/scheduler.h"
#include "base/signal.h"
#include "base/stored_value.h"

namespace tarn {

class Settings {
public:
    enum class Presence { absent, present, wrongType };

    template <typename T>
    struct Read {
        Presence presence = Presence::absent;
        std::optional<T> value;  // set exactly when present

        bool isAbsent() const { return presence == Presence::absent; }
        bool isWrongType() const { return presence == Presence::wrongType; }
        T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
    };

    virtual ~Settings() = default;

    virtual std::optional<StoredValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, StoredValue value) = 0;
    virtual void remove(std::string_view key) = 0;

    Read<bool> boolean(std::string_view key) const;
    Read<int64_t> integer(std::string_view key) const;  // a whole double reads as an integer
    Read<double> real(std::string_view key) const;      // an integer reads as a double
    Read<std::string> string(std::string_view key) const;
    Read<StoredValue::Data> data(std::string_view key) const;
    Read<StoredValue::Dictionary> dictionary(std::string_view key) const;
    // Lists and dictionaries as JSON (dictionary keys come out sorted).
    Read<JSONValue> json(std::string_view key) const;
};

// For tests and runs that must not touch the user's settings.
class MemorySettings : public Settings {
public:
    std::optional<StoredValue> object(std::string_view key) const override;
    void set(std::string_view key, StoredValue value) override;
    void remove(std::string_view key) override;

private:
    std::map<std::string, StoredValue, std::less<>> values_;
};

// The user's settings: one JSON object in a file, rewritten atomically after
// every change. A file that does not read as a settings object, or is larger
// than kFileLimit, is moved aside to "<name>.corrupt-<time>" (under a free
// name) and the store starts empty. A file that cannot be read for another
// reason, or cannot be moved aside, is left as it is: the store starts empty
// and no save replaces it while the store lives. Writes go through a
// symbolic link to its target; a file that is read-only or not a regular
// file is left alone. A failed write is logged once, until a write succeeds
// again, and the values in memory stay.
class FileSettings : public Settings {
public:
    static constexpr size_t kFileLimit = 64 * 1024 * 1024;

    explicit FileSettings(std::filesystem::path file,
                          WallTime now = std::chrono::system_clock::now());
    // $XDG_CONFIG_HOME/Tarn/settings.json
    static std::filesystem::path defaultFile();

    std::optional<StoredValue> object(std::string_view key) const override;
    void set(std::string_view key, StoredValue value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }
    // Why changes are not saved, a clause such as "the file is read-only" or
    // "it could not be read (Permission denied) and is left as it is"; none
    // while they are. Set from the start for a file kept as it was found, and
    // by each save after; saveProblemChanged tells when it changes.
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }
    Signal<> saveProblemChanged;

    // The file form of a value: JSON, with a double that is whole written as
    // {"$double": n} and data as {"$data": base64} so both read back as written.
    static JSONValue encode(const StoredValue& value);
    static StoredValue decode(const JSONValue& value);

private:
    void load(WallTime now);
    void save();

    std::filesystem::path file_;
    std::map<std::string, StoredValue, std::less<>> values_;
    bool unsaved_ = false;
    // Why the file found at start is left as it is; saves are refused then.
    std::optional<std::string> kept_;
    std::optional<std::string> saveProblem_;
};

}  // namespace tarn
