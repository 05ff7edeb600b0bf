#pragma once
// The open serial line of the attached device as the device manager uses it:
// whole frames go out, received bytes come in. The system implementation
// writes each frame's wire form (its encoding, COBS-framed, then 0x00) as one
// buffer; tests use a fake that records the frames.
//
// onData and onClose are taken when open() is called and run on a reader
// thread; they must only hand their argument to the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/frame.h"

namespace tarn {

class FramePort {
public:
    virtual ~FramePort() = default;

    virtual const std::string& path() const = 0;

    std::function<void(std::vector<uint8_t> chunk)> onData;
    std::function<void(std::optional<std::string> error)> onClose;

    // What write throws when the line itself has gone away (the device was
    // unplugged), whatever the frame was.
    class LineGone : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Both throw a std::exception whose what() is the description of the failure.
    virtual void open() = 0;
    virtual void write(const Frame& frame) = 0;
    // Never fails.
    virtual void close() = 0;
    // Whether open() pulsed DTR (a line without modem control skips it).
    virtual bool dtrToggled() const { return true; }
};

}  // namespace tarn
