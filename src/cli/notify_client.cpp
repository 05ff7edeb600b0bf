/*
 * Carries out one exchange with the app over a fresh socket: connect, send the encoded request,
 * read one line and decode it. What goes wrong on the way becomes a Failure, whose connected flag
 * turns true once connect has succeeded, so a caller can tell when the request may have reached
 * the app. A refusal by the app is not a Failure: it arrives as a Reply whose ok is false.
 */
#include "cli/notify_client.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/unicode.h"

namespace tarn::NotifyClient {
namespace {

Failure failed(std::string text, bool connected = false) {
    return {Failure::Kind::failed, std::move(text), connected};
}

// Owns the socket, so that each early return in send closes it. Copying is barred because two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string Failure::description() const {
    switch (kind) {
        case Kind::notRunning:
            return "Tarn is not running";
        case Kind::timedOut:
            return "Tarn did not answer in time";
        case Kind::failed:
            break;
    }
    return text;
}

Result<NotifyChannel::Reply, Failure> send(const NotifyChannel::Request& request,
                                           const std::string& socketPath, double timeoutSeconds) {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return fail(failed(std::strerror(errno)));
    // Set before connecting, because the send time-out also bounds how long connect waits for room
    // in the listener's backlog.
    NotifyChannel::setTimeouts(socket.get(), timeoutSeconds);

    sockaddr_un address;
    if (!NotifyChannel::makeAddress(socketPath, address))
        return fail(failed("the socket path is too long: " + socketPath));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
            // ENOENT means no file at the path; ECONNREFUSED can mean a socket file left behind
            // with no listener.
            case ENOENT:
            case ENOTSOCK:
            case ECONNREFUSED:
                return fail(Failure{Failure::Kind::notRunning, {}, false});
            // A full backlog outlasting the send time-out: alive but busy.
            case EAGAIN:
                return fail(Failure{Failure::Kind::timedOut, {}, false});
            default:
                return fail(failed(std::strerror(errno)));
        }
    }

    // Part of the request may have gone out before the failure, hence connected is true.
    if (!NotifyChannel::writeAll(NotifyChannel::encodeLine(request), socket.get()))
        return fail(failed("could not send the request", true));
    auto line = NotifyChannel::readLine(socket.get());
    if (!line) {
        // errno must be read before any other call can change it. readLine sets it to 0 at the end
        // of the stream, so an EAGAIN here is a real time-out.
        if (errno == EAGAIN) return fail(Failure{Failure::Kind::timedOut, {}, true});
        if (errno == EMSGSIZE)
            return fail(failed("the app's answer is longer than " +
                                   std::to_string(NotifyChannel::maxLineBytes / 1024) +
                                   " KiB, more than this tool reads",
                               true));
        return fail(failed("the app closed the connection without answering", true));
    }
    auto reply = NotifyChannel::decodeReply(*line);
    if (!reply)
        return fail(
            failed("the app's answer made no sense: " + unicode::toUtf8(unicode::codePoints(*line)),
                   true));
    return std::move(*reply);
}

Result<NotifyChannel::Reply, Failure> ask(const NotifyChannel::Request& request,
                                          const std::string& socketPath, double timeoutSeconds) {
    auto reply = send(request, socketPath, timeoutSeconds);
    // Only a busy reply is repeated; after a Failure the app may already have acted on the
    // request. The second result is returned whatever it is, even busy again, and the new
    // connection starts its time-outs afresh.
    if (reply && reply->saysBusy()) return send(request, socketPath, timeoutSeconds);
    return reply;
}

}  // namespace tarn::NotifyClient
