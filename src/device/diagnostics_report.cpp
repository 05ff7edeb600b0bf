/*
 * Turns the state and logs the caller passes in into the plain-text report, and picks the capture
 * section's status and buttons; it keeps no state of its own. diagnosticsReport writes the app,
 * system and connection lines, then hands the log lists to appendBlock, which formats each entry
 * through diagnosticsReportLine. The status and button functions both take a present progress
 * value to mean that a capture is under way.
 */
#include "device/diagnostics_report.h"

#include "device/build_info.h"
#include "device/connection_summary.h"
#include "device/device_state.h"

namespace tarn {
namespace {

std::string lineCount(size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// Nothing is sorted here: the entries must already run from oldest to newest for the heading to
// hold.
void appendBlock(std::string& out, std::string_view title, const std::deque<LogEntry>& entries,
                 std::string_view timeZone) {
    out += "\n";
    out += title;
    out += " (" + lineCount(entries.size()) + ", oldest first):\n";
    for (const auto& entry : entries) out += diagnosticsReportLine(entry, timeZone) + "\n";
}

}  // namespace

std::string diagnosticsReportLine(const LogEntry& entry, std::string_view timeZone) {
    std::string mark(directionText(entry.direction));
    // The em dash is one character in three bytes.
    if (entry.direction == LogEntry::Direction::system) mark += " ";
    return DiagnosticsLog::timeText(entry.date, timeZone, false) + "  " + mark + "  " + entry.text;
}

std::string diagnosticsReport(const DiagnosticsReportInput& input) {
    std::string out(input.appName);
    out += " " + input.build.version + " (" + input.build.build + ")";
    if (input.build.commit) out += " \u00b7 " + *input.build.commit;
    out += "\n";
    out += input.systemLine;
    out += "\nCaptured " + DiagnosticsLog::timeText(input.now, input.timeZone, true) + "\n";
    out += "\nConnection: " + connectionSummary(input.state) + "\n";
    // Only the Connected alternative carries a hello, so these lines are left out while connecting
    // or disconnected.
    if (const auto* connected = std::get_if<ConnectionState::Connected>(&input.state.value)) {
        const auto& hello = connected->hello;
        out += "Firmware: " + hello.fw + "\n";
        out += "Protocol: " + std::to_string(hello.pv) + "\n";
        out += "Panel: " + std::to_string(hello.pw) + " \u00d7 " + std::to_string(hello.ph) + "\n";
        out += "PSRAM free: " + std::to_string(hello.psram) + " bytes\n";
        out += "Port: " + connected->path + "\n";
    }
    // An empty event list drops its whole block, while an empty frame log still shows its heading
    // with "0 lines".
    if (!input.log.events().empty())
        appendBlock(out, "Events", input.log.events(), input.timeZone);
    appendBlock(out, "Frame log", input.log.traffic(), input.timeZone);
    return out;
}

CaptureStatus captureStatus(std::optional<double> progress, const std::optional<std::string>& error,
                            bool hasSnapshot) {
    // Presence is tested, not the number, so a progress of 0 still counts and hides an earlier
    // error.
    if (progress) return {CaptureStatus::Kind::progress, *progress, {}};
    if (error) return {CaptureStatus::Kind::error, 0, *error};
    if (!hasSnapshot) return {CaptureStatus::Kind::nothingCaptured, 0, {}};
    return {CaptureStatus::Kind::captured, 0, {}};
}

CaptureButtons captureButtons(const ConnectionState& state, bool hasSnapshot,
                              std::optional<double> progress) {
    // This asks isConnected, not isCompatible, so a device with another protocol version also
    // enables the button.
    return {hasSnapshot, hasSnapshot ? "Capture Again" : "Capture",
            state.isConnected() && !progress};
}

bool canClearDiagnostics(const DiagnosticsLog& log) {
    return !log.traffic().empty() || !log.events().empty();
}

}  // namespace tarn
