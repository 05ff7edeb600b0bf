#pragma once
// The app's end of the command-line channel, as the device manager sees it.
#include <functional>
#include <string>

#include "base/result.h"
#include "cli/notify_channel.h"

namespace tarn {

class NotifyServer {
public:
    struct StartError {
        enum class Kind {
            failed,         // the socket could not be set up; text says why
            alreadyServed,  // a live process holds the socket
        };
        Kind kind = Kind::failed;
        std::string text;

        bool operator==(const StartError&) const = default;
    };
    // The client of one request, as the handler sees it; safe from any thread.
    struct Client {
        int process = 0;  // its process id; 0 when not known
        // Whether it has hung up since: work for it need not start, since
        // nobody would hear how it went.
        std::function<bool()> gone = {};
        // Its request now waits at the app for something other than the
        // handler (the device, a worker), and gives its place there up.
        std::function<void()> waits = {};

        bool hasGone() const { return gone && gone(); }
        void waitsAtApp() const {
            if (waits) waits();
        }
    };
    // Called on a serving thread with each request; `reply` may be called
    // later from any thread, at most once. A reply that never comes leaves
    // the connection to the client's time-out, or to stop().
    using Reply = std::function<void(NotifyChannel::Reply)>;
    using Handler = std::function<void(NotifyChannel::Request, Reply reply, Client client)>;

    virtual ~NotifyServer() = default;
    // Opens the socket and begins serving it.
    virtual Result<Unit, StartError> start() = 0;
    // Stops serving and removes the socket file while it is still this
    // server's. Stopping twice does nothing more.
    virtual void stop() = 0;
};

}  // namespace tarn
