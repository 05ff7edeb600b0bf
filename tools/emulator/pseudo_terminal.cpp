#include "emulator/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tarn {
namespace {

std::string systemText() {
    return std::strerror(errno);
}

}  // namespace

Result<std::unique_ptr<PseudoTerminal>, std::string> PseudoTerminal::open(
    const std::string& linkPath) {
    if (linkPath.empty()) return fail(std::string("The link path is empty"));
    struct stat existing {};
    if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        return fail(linkPath + " exists and is not a symbolic link");

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return fail("Could not open a pseudo-terminal: " + systemText());
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        std::string error = "Could not set up the pseudo-terminal: " + systemText();
        ::close(master);
        return fail(error);
    }

    // Raw before the first byte: a line discipline would echo and rewrite it.
    // The far end is closed again, so the line counts as unplugged from the
    // app's side until the app opens it.
    int far = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios options{};
    bool raw = far >= 0 && ::tcgetattr(far, &options) == 0;
    if (raw) {
        ::cfmakeraw(&options);
        options.c_cflag |= CREAD | CLOCAL;
        ::cfsetspeed(&options, B115200);
        raw = ::tcsetattr(far, TCSANOW, &options) == 0;
    }
    std::string rawError = systemText();
    if (far >= 0) ::close(far);
    if (!raw) {
        ::close(master);
        return fail("Could not put the pseudo-terminal in raw mode: " + rawError);
    }

    // Replaced in one step, so the app never sees the path missing.
    std::string temporary = linkPath + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        std::string error = "Could not create the link " + linkPath + ": " + systemText();
        ::unlink(temporary.c_str());
        ::close(master);
        return fail(error);
    }
    return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, name, linkPath));
}

PseudoTerminal::PseudoTerminal(int master, std::string linePath, std::string linkPath)
    : master_(master), linePath_(std::move(linePath)), linkPath_(std::move(linkPath)) {}

PseudoTerminal::~PseudoTerminal() {
    // Only our own link: another run may have taken the path over.
    std::error_code error;
    if (std::filesystem::read_symlink(linkPath_, error) == linePath_ && !error)
        std::filesystem::remove(linkPath_, error);
    ::close(master_);
}

bool PseudoTerminal::farEndOpen() const {
    pollfd line{master_, 0, 0};
    return ::poll(&line, 1, 0) == 0 || !(line.revents & POLLHUP);
}

}  // namespace tarn
