/*
 * Sends frames over a serial port as zero-terminated COBS blocks and reports a vanished line as
 * LineGone.
 */
#include "device/serial_frame_port.h"

#include <stdexcept>

#include "link/cobs.h"

namespace tarn {

std::vector<uint8_t> SerialFramePort::wireForm(const Frame& frame) {
    auto encoded = frame.encode();
    if (!encoded) throw std::runtime_error(encoded.error().description());
    std::vector<uint8_t> wire = Cobs::encode(*encoded);
    // COBS output holds no zero byte, so this one can only mean the end of the frame.
    wire.push_back(0x00);
    return wire;
}

void SerialFramePort::open() {
    // The handlers are handed over before opening, so they are in place for the first data.
    port_.onData = onData;
    port_.onClose = onClose;
    port_.open();
}

void SerialFramePort::write(const Frame& frame) {
    const std::vector<uint8_t> wire = wireForm(frame);
    try {
        port_.write(wire);
    } catch (const SerialPort::PortError& error) {
        if (error.lineGone()) throw LineGone(error.description());
        throw;
    }
}

}  // namespace tarn
