#pragma once
// What the Diagnostics pane says, without a toolkit: the plain-text report
// that "Copy Diagnostics" puts on the clipboard, and the rules of the device
// screen section's status line and buttons. Times are written in the zone
// given (an identifier such as "Europe/Berlin").
#include <optional>
#include <string>
#include <string_view>

#include "base/scheduler.h"

namespace tarn {

class DiagnosticsLog;
struct BuildInfo;
struct ConnectionState;
struct DeviceSnapshot;
struct LogEntry;

struct DiagnosticsReportInput {
    std::string_view appName;
    const BuildInfo& build;
    // The operating system as it names itself, e.g. "Debian GNU/Linux 12 (bookworm)".
    std::string_view systemLine;
    WallTime now;
    std::string_view timeZone;
    const ConnectionState& state;
    const DiagnosticsLog& log;
};

// Lines joined by line feeds, with one more at the end.
std::string diagnosticsReport(const DiagnosticsReportInput& input);
// "HH:mm:ss.SSS", two spaces, the mark padded to two characters, two spaces, the text.
std::string diagnosticsReportLine(const LogEntry& entry, std::string_view timeZone);

// The line under the device's screen: first match wins.
struct CaptureStatus {
    enum class Kind { progress, error, nothingCaptured, captured };
    Kind kind = Kind::nothingCaptured;
    double progress = 0;  // for progress
    std::string error;    // for error
};
CaptureStatus captureStatus(std::optional<double> progress, const std::optional<std::string>& error,
                            bool hasSnapshot);

// The section's buttons: Copy and Save… only with a snapshot; the capture
// button needs a connected device and no capture under way.
struct CaptureButtons {
    bool showsCopyAndSave = false;
    std::string captureTitle;
    bool captureEnabled = false;
};
CaptureButtons captureButtons(const ConnectionState& state, bool hasSnapshot,
                              std::optional<double> progress);

// "Clear" empties something only while either list holds a line.
bool canClearDiagnostics(const DiagnosticsLog& log);

}  // namespace tarn
