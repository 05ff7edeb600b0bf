#pragma once
#include <memory>
#include <string>

#include "device/frame_port.h"
#include "device/serial_frame_port.h"
#include "emulator/emulated_device.h"

namespace tarn {

// The emulated device's end of the line, in the test's thread and time.
class EmulatorPort : public FramePort {
public:
    EmulatorPort(EmulatedDevice& device, std::string path)
        : device_(device), path_(std::move(path)) {}

    const std::string& path() const override { return path_; }
    void open() override {
        device_.transmit = [this](std::vector<uint8_t> bytes) { onData(std::move(bytes)); };
        device_.lineOpened();
    }
    void write(const Frame& frame) override { device_.receive(SerialFramePort::wireForm(frame)); }
    void close() override {
        device_.transmit = nullptr;
        device_.lineClosed();
        onClose(std::nullopt);
    }
    // The line ends by itself, as at an unplug.
    void hangUp(std::string reason) {
        device_.transmit = nullptr;
        device_.lineClosed();
        onClose(std::move(reason));
    }

private:
    EmulatedDevice& device_;
    std::string path_;
};

inline EmulatorOptions withFirmware(std::string firmware) {
    EmulatorOptions options;
    options.firmware = std::move(firmware);
    return options;
}

}  // namespace tarn
