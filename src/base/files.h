#pragma once
// Whole-file reads and crash-safe writes. A write goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash leaves either the old file or the new one, never half a file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarn::files {

struct FileError {
    std::string message;  // "Cannot write /path: No space left on device"
    int code = 0;         // errno, when one caused it
    const std::string& description() const { return message; }
    // Without the file it names, to quote in a sentence of its own: what
    // follows the last ": ", "No space left on device".
    std::string reason() const {
        const auto colon = message.rfind(": ");
        return colon == std::string::npos ? message : message.substr(colon + 2);
    }
};

// Reads a regular file of at most limit bytes: every file the app reads for
// itself comes through here. Anything else (a FIFO, a device, a folder, a
// larger file) is refused without waiting on it; `code` tells which.
Result<std::string, FileError> readRegular(const std::filesystem::path& path, size_t limit);

// A store's file as found at start, through readRegular. Only "no such file"
// counts as none: any other error (EIO, EACCES, ELOOP, a FIFO) is a file that
// may still be the user's, and a store keeps it as it is.
struct StoreFile {
    enum class Found { nothing, bytes, tooLarge, unreadable };
    Found found = Found::nothing;
    std::string bytes;  // when found
    FileError error;    // when too large or unreadable

    // Why an unreadable file is kept: "it could not be read (Permission
    // denied) and is left as it is".
    std::string keptClause() const {
        return "it could not be read (" + error.reason() + ") and is left as it is";
    }
};
StoreFile readStoreFile(const std::filesystem::path& path, size_t limit);

// How a store's file was loaded at start.
struct LoadedStore {
    enum class Outcome { missing, loaded, setAside, kept };
    Outcome outcome = Outcome::missing;
    // What was wrong with a file set aside, or kept for want of a free name:
    // "not an object", "larger than 64 MiB", or empty when take said nothing
    // more. None for a file that could not be read.
    std::optional<std::string> damage;
    std::filesystem::path aside;  // where it went, when set aside
    // When kept: why no save may replace it, a clause of its own such as
    // "it could not be read (Permission denied) and is left as it is".
    std::string kept;
    FileError error;  // the read or move that failed, when kept
};
// Reads a store's file (missing: nothing to load) and hands the bytes to
// take, which loads them or says why they are not the store's. A file that
// is not, or is larger than limit, is moved aside (moveAside); one that
// cannot be read, or moved aside, is kept.
LoadedStore loadStore(const std::filesystem::path& path, size_t limit,
                      std::chrono::system_clock::time_point now,
                      const std::function<std::optional<std::string>(const std::string&)>& take);
// Creates the parent folder when missing. The new file gets mode less the
// umask, whatever was there before.
Result<Unit, FileError> writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode = 0644);
// Writes atomically over the file a path names: through symbolic links to the
// file they end at (the links stay), keeping that file's permission bits. A
// new file gets mode less the umask. Refuses, leaving it as it is, a file
// without write permission and anything that is not a regular file. Only the
// path's own folder is created when missing: a dangling link is written
// through only into a folder that exists.
Result<Unit, FileError> replaceContents(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode = 0644);
// Renames an unreadable file to "<name>.corrupt-<UTC time of now>", such as
// "settings.json.corrupt-20270115T080000Z", so that it stays for the user
// instead of being written over. Nothing already there is replaced, not even
// a link: a taken name gets a counter ("...Z-2", up to kAsideNames). Returns
// the new path, or why the file stays where it was.
inline constexpr int kAsideNames = 100;
// Renames path to aside, or to the first of "<aside>-2" ... that is free.
// Where the file system cannot rename without replacing (NFS), the file is
// linked to the free name and then unlinked, which never replaces either.
Result<std::filesystem::path, FileError> moveToFreeName(const std::filesystem::path& path,
                                                        const std::filesystem::path& aside);
Result<std::filesystem::path, FileError> moveAside(const std::filesystem::path& path,
                                                   std::chrono::system_clock::time_point now);

}  // namespace tarn::files
