/*
 * Reserves a name in the trash by creating its info file, then moves the file to that name, trying
 * numbered names until one is free. moveToTrash drives the rest: candidateName proposes a name,
 * infoText and writeAll fill the info file, and a rename, or copyThenRemove across file systems,
 * brings the file over. The info file has to come before the move, and the failure paths after its
 * creation unlink it again. Nothing is kept in memory between calls, so the exclusive create on
 * disk is what keeps two callers apart.
 */
#include "platform/trash.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "base/paths.h"
#include "base/url.h"

namespace tarn::trash {
namespace {

namespace fs = std::filesystem;

files::FileError failure(const fs::path& file, int code) {
    return {"Cannot move " + file.string() + " to the Trash: " + ::strerror(code)};
}

// "name.json", then "name.2.json", "name.3.json"...
std::string candidateName(const fs::path& name, int attempt) {
    if (attempt == 1) return name.string();
    return name.stem().string() + "." + std::to_string(attempt) + name.extension().string();
}

// write may take only part of the text, so this goes on from the bytes already written and retries
// after a signal. On false, errno still holds the reason for the caller.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// For a trash on another file system: copy, then remove the original.
int copyThenRemove(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return ec ? ec.value() : EEXIST;
    // If the original cannot be removed, the copy is deleted so that the file does not end up in
    // both places.
    if (!fs::remove(from, ec)) {
        const int code = ec ? ec.value() : ENOENT;
        fs::remove(to, ec);
        return code;
    }
    return 0;
}

}  // namespace

fs::path homeTrash() {
    return paths::dataDirectory().parent_path() / "Trash";
}

std::string infoText(const fs::path& originalPath, WallTime deletedAt) {
    const time_t seconds = std::chrono::system_clock::to_time_t(deletedAt);
    tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    ::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(originalPath.string(), "/") +
           "\nDeletionDate=" + date + "\n";
}

Result<fs::path, files::FileError> moveToTrash(const fs::path& file, const fs::path& trashFolder,
                                               WallTime now) {
    std::error_code ec;
    const fs::path original = fs::absolute(file, ec).lexically_normal();
    if (ec) return fail(failure(file, ec.value()));
    if (!fs::exists(fs::symlink_status(original, ec))) return fail(failure(file, ENOENT));

    const fs::path filesFolder = trashFolder / "files";
    const fs::path infoFolder = trashFolder / "info";
    for (const fs::path& folder : {trashFolder, filesFolder, infoFolder}) {
        // True only for a folder made just now, so a trash folder that already exists keeps its
        // permissions.
        if (fs::create_directories(folder, ec)) {
            fs::permissions(folder, fs::perms::owner_all, ec);
        } else if (ec) {
            return fail(failure(file, ec.value()));
        }
    }

    const std::string text = infoText(original, now);
    // Attempts run from 1 to 9999; when all those names are taken the result is EEXIST.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = candidateName(original.filename(), attempt);
        const fs::path info = infoFolder / (name + ".trashinfo");
        const fs::path target = filesFolder / name;
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(failure(file, errno));
        }
        const bool written = writeAll(fd, text);
        // Saved at once, because close and unlink may overwrite errno.
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(info.c_str());
            return fail(failure(file, writeError));
        }
        // A name taken in files/ without its info file is left alone.
        if (fs::exists(fs::symlink_status(target, ec))) {
            ::unlink(info.c_str());
            continue;
        }
        int code = 0;
        // rename would silently replace an existing file, so the check of the target must stay
        // ahead of it.
        if (::rename(original.c_str(), target.c_str()) != 0) {
            code = errno == EXDEV ? copyThenRemove(original, target) : errno;
        }
        if (code != 0) {
            ::unlink(info.c_str());
            return fail(failure(file, code));
        }
        return target;
    }
    return fail(failure(file, EEXIST));
}

}  // namespace tarn::trash
