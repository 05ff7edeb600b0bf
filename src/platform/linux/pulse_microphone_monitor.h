#pragma once
// The default input of the sound server is in use when the server reports
// that source as running (something records from it).
#include <memory>

#include "platform/microphone_monitor.h"

namespace tarn {

class PulseConnection;

class PulseMicrophoneMonitor : public MicrophoneMonitor {
public:
    explicit PulseMicrophoneMonitor(std::shared_ptr<PulseConnection> connection)
        : connection_(std::move(connection)) {}
    bool inUse() override;

private:
    std::shared_ptr<PulseConnection> connection_;
};

}  // namespace tarn
