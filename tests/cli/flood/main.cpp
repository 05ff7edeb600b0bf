// A client process that floods the app's socket: it keeps CONNECTIONS
// requests open and sends each again on a new connection the moment it is
// answered. It prints "ready" once every one has been sent, and when its
// standard input ends, how its answers went: "ok N busy N other N closed N".
// The COMMAND --one-byte sends only the first byte of a request.
//
//   tarn-test-flood SOCKET CONNECTIONS COMMAND [TEXT]
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/notify_channel.h"

namespace {

using namespace tarn;

struct Slot {
    int fd = -1;
    std::string answer;
};

struct Tally {
    size_t ok = 0;
    size_t busy = 0;
    size_t other = 0;
    size_t closed = 0;
};

// Connects and sends the whole request; -1 when the app is not there.
int ask(const sockaddr_un& address, const std::string& line) {
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        NotifyChannel::setTimeouts(fd, 5);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            NotifyChannel::writeAll(line, fd)) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            return fd;
        }
        const int error = errno;
        ::close(fd);
        // A full backlog: asked again at once, as a flood would.
        if (error != EAGAIN && error != EINTR) return -1;
    }
}

// Reads what has come; true once the answer is whole or the app hung up.
bool readAnswer(Slot& slot, Tally& tally) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(slot.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n > 0) {
            slot.answer.append(buffer, static_cast<size_t>(n));
            if (slot.answer.find('\n') == std::string::npos) continue;
        }
        const size_t end = slot.answer.find('\n');
        if (end == std::string::npos) {
            ++tally.closed;
        } else {
            const auto reply =
                NotifyChannel::decodeReply(std::string_view(slot.answer).substr(0, end));
            if (reply && reply->ok)
                ++tally.ok;
            else if (reply && reply->saysBusy())
                ++tally.busy;
            else
                ++tally.other;
        }
        slot.answer.clear();
        return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t count = 0;
    if (argc < 4 || argc > 5 ||
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), count).ec != std::errc{} ||
        count == 0) {
        std::fprintf(stderr, "usage: tarn-test-flood SOCKET CONNECTIONS COMMAND [TEXT]\n");
        return 2;
    }
    sockaddr_un address;
    if (!NotifyChannel::makeAddress(argv[1], address)) {
        std::fprintf(stderr, "the socket path is too long\n");
        return 2;
    }
    const std::string line = std::string_view(argv[3]) == "--one-byte"
                                 ? "{"
                                 : NotifyChannel::encodeLine(NotifyChannel::Request{
                                       argv[3], argc == 5 ? argv[4] : "", 0, std::nullopt});

    std::vector<Slot> slots(count);
    for (auto& slot : slots) {
        slot.fd = ask(address, line);
        if (slot.fd < 0) {
            std::fprintf(stderr, "cannot reach %s: %s\n", argv[1], std::strerror(errno));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    Tally tally;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{STDIN_FILENO, POLLIN, 0}});
        for (const auto& slot : slots) fds.push_back({slot.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // The end of its input, or of its parent: answers come in are still counted.
        const bool ending = fds[0].revents != 0;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (fds[i + 1].revents == 0 || slots[i].fd < 0) continue;
            if (!readAnswer(slots[i], tally)) continue;
            ::close(slots[i].fd);
            slots[i].fd = ending ? -1 : ask(address, line);
        }
        if (ending) break;
    }
    for (const auto& slot : slots)
        if (slot.fd >= 0) ::close(slot.fd);
    std::printf("ok %zu busy %zu other %zu closed %zu\n", tally.ok, tally.busy, tally.other,
                tally.closed);
    return 0;
}
