#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/frame_port.h"

namespace tarn {

// Records the frames written; writes fail once `writesBeforeFailure` frames
// were written, and opening fails with `openError` when set.
class FakeFramePort : public FramePort {
public:
    explicit FakeFramePort(std::string path = "/dev/ttyACM0") : path_(std::move(path)) {}

    const std::string& path() const override { return path_; }
    void open() override {
        ++openCount;
        if (openError) throw std::runtime_error(*openError);
    }
    void write(const Frame& frame) override {
        if (written.size() >= writesBeforeFailure) throw std::runtime_error(writeError);
        written.push_back(frame);
        if (onWrite) onWrite(frame);
    }
    void close() override { ++closeCount; }

    std::vector<Frame> writtenOf(MessageType type) const {
        std::vector<Frame> out;
        for (const Frame& f : written)
            if (f.messageType() == type) out.push_back(f);
        return out;
    }
    std::vector<uint16_t> writtenSequences() const {
        std::vector<uint16_t> out;
        for (const Frame& f : written) out.push_back(f.sequence());
        return out;
    }

    std::vector<Frame> written;
    // Told of each frame written, as the device's side of the line.
    std::function<void(const Frame&)> onWrite;
    size_t writesBeforeFailure = SIZE_MAX;
    std::string writeError = "Input/output error";
    std::optional<std::string> openError;
    int openCount = 0;
    int closeCount = 0;

private:
    std::string path_;
};

}  // namespace tarn
