#pragma once
// The server of the command-line channel, as far as the device manager needs
// it so far.
namespace tarn {

class NotifyServer {
public:
    virtual ~NotifyServer() = default;
    // Begins serving the socket; false when another copy of the app serves it.
    virtual bool start() = 0;
    // Stops accepting, closes the socket and removes the socket file.
    virtual void stop() = 0;
};

}  // namespace tarn
