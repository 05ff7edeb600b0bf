#pragma once
// The one-line text of the device connection, shared by the main window and
// the tray menu: "Connecting…", "Connected · " and the firmware the device
// reported, or "Not Connected".
#include <string>

namespace tarn {

struct ConnectionState;

std::string connectionSummary(const ConnectionState& state);

}  // namespace tarn
