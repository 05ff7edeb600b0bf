/*
 * Maps the variant a connection state holds to text; a device with a mismatched protocol version
 * still reads as connected, with its firmware.
 */
#include "device/connection_summary.h"

#include "device/device_state.h"

namespace tarn {

std::string connectionSummary(const ConnectionState& state) {
    if (std::holds_alternative<ConnectionState::Connecting>(state.value)) return "Connecting\u2026";
    if (const auto* connected = std::get_if<ConnectionState::Connected>(&state.value))
        return "Connected \u00b7 " + connected->hello.fw;
    return "Not Connected";
}

}  // namespace tarn
