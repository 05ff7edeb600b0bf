#pragma once
// The command-line channel between the `tarn` tool and the app: a Unix stream
// socket carrying one JSON line each way (a request, then its reply). These
// are the pieces both ends share; none keeps state, and a descriptor is used
// by one thread at a time.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr_un;

namespace tarn::NotifyChannel {

struct Request {
    std::string command;
    std::string text;  // empty when the command takes none
    double seconds = 0;
    std::optional<std::string> name = {};

    bool operator==(const Request&) const = default;
};

struct Reply {
    bool ok = false;
    std::optional<std::string> message = {};
    std::optional<std::string> path = {};
    std::optional<std::vector<std::string>> lines = {};

    // A refusal that says why.
    static Reply failure(std::string message) { return {.ok = false, .message = std::move(message)}; }
    // A request let go before any of it was done, for others' sake: sending
    // it again is safe.
    static Reply busy() { return failure(std::string(busyMessage)); }
    bool saysBusy() const { return !ok && message == busyMessage; }

    static constexpr std::string_view busyMessage =
        "Tarn is busy with other requests; try again in a moment";

    bool operator==(const Reply&) const = default;
};

// $XDG_RUNTIME_DIR/Tarn/tarn.sock (the data folder when the variable is
// unset). The folder is not created here.
std::filesystem::path socketPath();

// The most UTF-8 bytes a socket path may have (sun_path less its zero byte).
constexpr size_t maxSocketPathBytes = 107;
// Fills the address for path; false when the path is too long for it.
bool makeAddress(const std::string& path, sockaddr_un& address);

// The longest line either end reads, without its line feed.
constexpr size_t maxLineBytes = 256 * 1024;

// Receive and send time-outs of the descriptor, both set to seconds.
void setTimeouts(int fd, double seconds);

// Compact JSON and one line feed. A request always carries "command", "text"
// and "seconds"; absent fields of a reply are left out, never null. A reply
// stays within maxLineBytes, so the other end can read it: the lines that do
// not fit are cut and a last line says how many, and a message too long even
// alone is shortened.
std::string encodeLine(const Request& request);
std::string encodeLine(const Reply& reply);
// None for anything that is not such an object; other keys are ignored.
std::optional<Request> decodeRequest(std::string_view line);
std::optional<Reply> decodeReply(std::string_view line);

// True when every byte went out. A peer that has gone gives false, not
// SIGPIPE; EINTR is retried.
bool writeAll(std::string_view bytes, int fd);
// The next line without its line feed; bytes after it are dropped. None on a
// read error (errno kept: EAGAIN when the receive time-out ran out), at the
// end of the stream before a line feed (errno 0), and past maxLineBytes
// without one (EMSGSIZE).
std::optional<std::string> readLine(int fd);

}  // namespace tarn::NotifyChannel
