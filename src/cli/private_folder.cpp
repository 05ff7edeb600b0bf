/*
 * Makes the folder or takes one already there, then tests its type, owner and mode in turn.
 */
#include "cli/private_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace tarn {

std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // An error here is passed over, since mkdir fails on a missing parent and says why.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + folder.string() + ": " + std::strerror(errno);
    struct stat status {};
    // lstat does not follow a link, so a link to a folder fails the next test.
    if (::lstat(folder.c_str(), &status) != 0)
        return "cannot use " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return folder.string() + " is not a folder";
    if (status.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return "cannot make " + folder.string() + " private: " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace tarn
