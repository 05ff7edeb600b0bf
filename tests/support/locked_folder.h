#pragma once
// A folder this process may not change: read-only for a user, immutable for
// root (who writes into read-only folders).
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarn {

// False where neither can be had.
inline bool lockFolder(const std::filesystem::path& folder, bool locked) {
    if (::geteuid() != 0) {
        std::filesystem::permissions(
            folder, locked ? std::filesystem::perms(0555) : std::filesystem::perms(0755));
        return true;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Sets $HOME while it lives.
class HomeFolder {
public:
    explicit HomeFolder(const std::filesystem::path& home) {
        if (const char* old = ::getenv("HOME")) saved_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeFolder() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace tarn
