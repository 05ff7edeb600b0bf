#pragma once
// What the app tells its terminal about the device: where it waits for it,
// that a fixed path does not exist (once), each connection with the
// firmware version and each disconnection. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "device/device_state.h"

namespace tarn {

class ConnectionLog {
public:
    using Print = std::function<void(const std::string& line)>;
    explicit ConnectionLog(Print print) : print_(std::move(print)) {}

    // At start: the fixed path watched instead of USB, if any, and whether it exists.
    void waiting(const std::optional<std::string>& fixedPath, bool pathExists);
    // After any change of the device's fields; prints only when connecting or losing it.
    void update(const ConnectionState& state);

private:
    Print print_;
    std::optional<std::string> connectedTo_;  // the firmware while connected
};

}  // namespace tarn
