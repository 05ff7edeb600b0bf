/*
 * Prints a line only when the state differs from the firmware version remembered from the last
 * connection.
 */
#include "app/connection_log.h"

namespace tarn {

void ConnectionLog::waiting(const std::optional<std::string>& fixedPath, bool pathExists) {
    if (!fixedPath) {
        print_("Waiting for the device on USB");
        return;
    }
    print_("Waiting for the device at " + *fixedPath);
    if (!pathExists) print_(*fixedPath + " does not exist yet; Tarn connects when it appears");
}

void ConnectionLog::update(const ConnectionState& state) {
    const auto* connected = std::get_if<ConnectionState::Connected>(&state.value);
    if (connected) {
        // Repeated updates with the same version stay silent. A different version without a
        // disconnection between them prints a second "Connected" line and no "Disconnected".
        if (connectedTo_ == connected->hello.fw) return;
        connectedTo_ = connected->hello.fw;
        print_("Connected to Tarn " + connected->hello.fw);
    } else if (connectedTo_) {
        connectedTo_.reset();
        print_("Disconnected");
    }
}

}  // namespace tarn
