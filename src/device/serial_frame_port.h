#pragma once
// The frame port over the device's real serial line: each frame goes out as
// its wire form (its encoding, COBS-framed, then one 0x00) in one write.
#include <cstdint>
#include <string>
#include <vector>

#include "device/frame_port.h"
#include "link/serial_port.h"

namespace tarn {

class SerialFramePort : public FramePort {
public:
    explicit SerialFramePort(std::string path,
                             std::chrono::milliseconds writeLimit = SerialPort::kWriteStallLimit)
        : port_(std::move(path), writeLimit) {}

    // Throws std::runtime_error with the encoder's description when the frame
    // cannot be encoded (a list beyond its maximum).
    static std::vector<uint8_t> wireForm(const Frame& frame);

    const std::string& path() const override { return port_.path(); }
    void open() override;
    void write(const Frame& frame) override;
    void close() override { port_.close(); }
    bool dtrToggled() const override { return port_.dtrToggled(); }

private:
    SerialPort port_;
};

}  // namespace tarn
