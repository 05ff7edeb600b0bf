#pragma once
// The asking end of the command-line channel: connect, write one request,
// read one reply. Blocks its caller; each read and write waits at most the
// time-out.
#include <string>
#include <variant>

#include "base/result.h"
#include "cli/notify_channel.h"

namespace tarn::NotifyClient {

struct Failure {
    enum class Kind {
        failed,      // the exchange failed; text says why
        notRunning,  // nothing listens on the socket
        timedOut,    // a listener is there but the reply did not come in time
    };
    Kind kind = Kind::failed;
    std::string text;
    // The connection was made before the exchange failed.
    bool connected = false;

    std::string description() const;
    bool operator==(const Failure&) const = default;
};

Result<NotifyChannel::Reply, Failure> send(const NotifyChannel::Request& request,
                                           const std::string& socketPath, double timeoutSeconds);

// As the tool asks: send, and once more when Tarn answers that it is busy,
// since it then did nothing of the request.
Result<NotifyChannel::Reply, Failure> ask(const NotifyChannel::Request& request,
                                          const std::string& socketPath, double timeoutSeconds);

}  // namespace tarn::NotifyClient
