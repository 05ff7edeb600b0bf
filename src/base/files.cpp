#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>

namespace tarn::files {
namespace {

FileError errorFor(const char* verb, const std::filesystem::path& path, int error) {
    return {std::string("Cannot ") + verb + " " + path.string() + ": " + std::strerror(error),
            error};
}

// A FIFO or device in a file's place: the system's word for it, "Invalid
// argument", would tell the user nothing.
FileError notRegular(const char* verb, const std::filesystem::path& path) {
    return {std::string("Cannot ") + verb + " " + path.string() + ": it is not a regular file",
            EINVAL};
}

}  // namespace

Result<std::string, FileError> readRegular(const std::filesystem::path& path, size_t limit) {
    // Opening without blocking keeps a FIFO put in the file's place from
    // holding the reader; the checks then look at what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(errorFor("read", path, errno));
    struct stat info {};
    int error = 0;
    bool irregular = false;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        irregular = true;
    else if (static_cast<uint64_t>(info.st_size) > limit)
        error = EFBIG;
    std::string bytes;
    while (error == 0 && !irregular) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > limit) error = EFBIG;  // it grew while read
    }
    ::close(fd);
    if (irregular) return fail(notRegular("read", path));
    if (error != 0) return fail(errorFor("read", path, error));
    return bytes;
}

namespace {

// A fresh name beside the target, made with O_EXCL so that nothing already
// there is ever opened. The umask applies to `mode`.
int createTemporary(const std::filesystem::path& path, unsigned mode, std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path.string() + ".tmp-";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// `keepMode`: the bits of the file being replaced, set exactly; otherwise the
// new file gets `mode` less the umask.
Result<Unit, FileError> write(const std::filesystem::path& path, std::string_view bytes,
                              unsigned mode, std::optional<unsigned> keepMode,
                              bool makeFolder = true) {
    std::error_code ec;
    if (makeFolder && path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::string temp;
    int fd = createTemporary(path, mode, temp);
    if (fd < 0) return fail(errorFor("write", path, errno));
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(errorFor("write", path, error));
    };
    if (keepMode && ::fchmod(fd, static_cast<mode_t>(*keepMode)) != 0) return abandon(errno);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(errorFor("write", path, error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(errorFor("write", path, error));
    }
    return Unit{};
}

}  // namespace

Result<Unit, FileError> writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode) {
    return write(path, bytes, mode, std::nullopt);
}

Result<Unit, FileError> replaceContents(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode) {
    namespace fs = std::filesystem;
    fs::path target = path;
    // As many hops as the kernel follows before it reports a loop.
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        if (hops == 40) return fail(errorFor("write", path, ELOOP));
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return fail(errorFor("write", path, ec.value()));
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat info {};
    // A link whose target is gone is written through, but no folder is made
    // on the way to where it points.
    if (::stat(target.c_str(), &info) != 0)
        return write(target, bytes, mode, std::nullopt, target == path);
    // Whatever the user made of the file stays: a FIFO or device is never
    // replaced, and a file without write permission is left as it is.
    if (!S_ISREG(info.st_mode)) return fail(notRegular("write", path));
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        return fail(FileError{"Cannot write " + path.string() + ": the file is read-only"});
    return write(target, bytes, mode, info.st_mode & 07777);
}

Result<std::filesystem::path, FileError> moveToFreeName(const std::filesystem::path& path,
                                                        const std::filesystem::path& aside) {
    auto nameFor = [&](int count) {
        auto name = aside;
        if (count > 1) name += "-" + std::to_string(count);
        return name;
    };
    auto failed = [&](int error) {
        return fail(
            FileError{"Cannot move " + path.string() + " aside: " + std::strerror(error), error});
    };
    bool noReplaceRename = true;
    for (int count = 1; count <= kAsideNames; ++count) {
        const auto name = nameFor(count);
        // Checking first and renaming after would let something appear between.
        if (noReplaceRename) {
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
                return name;
            if (errno == EINVAL) noReplaceRename = false;  // not on this file system (NFS)
        }
        if (!noReplaceRename) {
            // A hard link fails on a taken name as the rename does.
            if (::link(path.c_str(), name.c_str()) == 0) {
                if (::unlink(path.c_str()) == 0) return name;
                const int error = errno;
                ::unlink(name.c_str());
                return failed(error);
            }
        }
        if (errno != EEXIST) return failed(errno);
    }
    const std::string taken = "every name from " + nameFor(1).filename().string() + " to " +
                              nameFor(kAsideNames).filename().string() + " is taken";
    return fail(FileError{"Cannot move " + path.string() + " aside: " + taken, EEXIST});
}

StoreFile readStoreFile(const std::filesystem::path& path, size_t limit) {
    auto bytes = readRegular(path, limit);
    if (bytes) return {.found = StoreFile::Found::bytes, .bytes = std::move(*bytes), .error = {}};
    const int code = bytes.error().code;
    if (code == ENOENT) return {};
    return {.found = code == EFBIG ? StoreFile::Found::tooLarge : StoreFile::Found::unreadable,
            .bytes = {},
            .error = std::move(bytes.error())};
}

LoadedStore loadStore(const std::filesystem::path& path, size_t limit,
                      std::chrono::system_clock::time_point now,
                      const std::function<std::optional<std::string>(const std::string&)>& take) {
    StoreFile file = readStoreFile(path, limit);
    LoadedStore loaded;
    switch (file.found) {
        case StoreFile::Found::nothing:
            return loaded;
        case StoreFile::Found::unreadable:
            loaded.outcome = LoadedStore::Outcome::kept;
            loaded.kept = file.keptClause();
            loaded.error = std::move(file.error);
            return loaded;
        case StoreFile::Found::tooLarge:
            loaded.damage = "larger than " + std::to_string(limit >> 20) + " MiB";
            break;
        case StoreFile::Found::bytes: {
            auto damage = take(file.bytes);
            if (!damage) {
                loaded.outcome = LoadedStore::Outcome::loaded;
                return loaded;
            }
            loaded.damage = std::move(damage);
            break;
        }
    }
    // Kept for the user rather than written over by the next save.
    auto aside = moveAside(path, now);
    if (aside) {
        loaded.outcome = LoadedStore::Outcome::setAside;
        loaded.aside = std::move(*aside);
        return loaded;
    }
    loaded.outcome = LoadedStore::Outcome::kept;
    loaded.kept = "it could neither be read nor moved aside (" + aside.error().reason() +
                  ") and is left as it is";
    loaded.error = std::move(aside.error());
    return loaded;
}

Result<std::filesystem::path, FileError> moveAside(const std::filesystem::path& path,
                                                   std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    auto aside = path;
    aside += std::string(".corrupt-") + stamp;
    return moveToFreeName(path, aside);
}

}  // namespace tarn::files
