// The report that "Copy Diagnostics" copies, and the device screen section's
// status and button rules.
#include "device/diagnostics_report.h"

#include <gtest/gtest.h>

#include "device/build_info.h"
#include "device/device_state.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// 2026-03-14 16:30:05.123 UTC.
const WallTime kNow = WallTime(1773505805123ms);

// report() reads the members afresh on every call, so a test can change the build, state or log
// between two reports and compare both.
class DiagnosticsReportTest : public ::testing::Test {
protected:
    std::string report(std::string_view zone = "UTC") {
        return diagnosticsReport({"Tarn", build, "Debian GNU/Linux 12 (bookworm)", kNow, zone,
                                  state, log});
    }
    // A system line appears in both the Events and the Frame log blocks. The offset counts from
    // kNow, not from the line before.
    void event(std::string text, Duration after = 0ms) {
        log.append({UUID::random(), kNow + after, LogEntry::Direction::system, std::move(text)},
                   true);
    }
    // Sent and received lines go to the Frame log alone, which is why the two blocks can have
    // different counts.
    void traffic(LogEntry::Direction direction, std::string text, Duration after) {
        log.append({UUID::random(), kNow + after, direction, std::move(text)}, false);
    }

    BuildInfo build{"1.4", "27", false, std::nullopt};
    ConnectionState state;
    DiagnosticsLog log;
};

// An empty Events block is left out with its heading, while the Frame log heading stays and says 0
// lines. Without a commit, the first line ends after the build number.
TEST_F(DiagnosticsReportTest, DisconnectedWithEmptyListsEndsWithTheEmptyFrameLog) {
    EXPECT_EQ(report(),
              "Tarn 1.4 (27)\n"
              "Debian GNU/Linux 12 (bookworm)\n"
              "Captured 2026-03-14 16:30:05 Z\n"
              "\n"
              "Connection: Not Connected\n"
              "\n"
              "Frame log (0 lines, oldest first):\n");
    // Connecting brings no device details yet, so the report has the same blocks as when
    // disconnected.
    state.value = ConnectionState::Connecting{"/dev/ttyACM0"};
    build.commit = "abc123";
    // Daylight time applies in this zone on that date, so 16:30:05 UTC is printed as 09:30:05 with
    // its offset; UTC itself prints as Z.
    EXPECT_EQ(report("America/Los_Angeles"),
              "Tarn 1.4 (27) \u00b7 abc123\n"
              "Debian GNU/Linux 12 (bookworm)\n"
              "Captured 2026-03-14 09:30:05 -07:00\n"
              "\n"
              "Connection: Connecting\u2026\n"
              "\n"
              "Frame log (0 lines, oldest first):\n");
}

TEST_F(DiagnosticsReportTest, ConnectedListsTheHelloAndBothBlocksOldestFirst) {
    // The hello supplies the firmware, protocol, panel and memory lines, and the firmware is
    // repeated on the connection line. The port path comes from the state.
    state.value = ConnectionState::Connected{"/dev/ttyACM0", {"0.6.1", 3, 480, 320, 2'000'000}};
    event("Opened /dev/ttyACM0");
    traffic(LogEntry::Direction::sent, "ping seq=4", 1ms);
    // 250 ms after kNow, so .123 becomes .373 and not .374.
    traffic(LogEntry::Direction::received, "ack seq=4", 250ms);
    EXPECT_EQ(report(),
              "Tarn 1.4 (27)\n"
              "Debian GNU/Linux 12 (bookworm)\n"
              "Captured 2026-03-14 16:30:05 Z\n"
              "\n"
              "Connection: Connected \u00b7 0.6.1\n"
              "Firmware: 0.6.1\n"
              "Protocol: 3\n"
              "Panel: 480 \u00d7 320\n"
              "PSRAM free: 2000000 bytes\n"
              "Port: /dev/ttyACM0\n"
              "\n"
              "Events (1 line, oldest first):\n"
              "16:30:05.123  \u2014   Opened /dev/ttyACM0\n"
              "\n"
              "Frame log (3 lines, oldest first):\n"
              "16:30:05.123  \u2014   Opened /dev/ttyACM0\n"
              "16:30:05.124  TX  ping seq=4\n"
              "16:30:05.373  RX  ack seq=4\n");
}

TEST_F(DiagnosticsReportTest, CountsOneLineAndMoreLines) {
    event("first");
    // The leading newline ties the match to the start of a line, and the closing bracket keeps the
    // singular from matching "lines".
    EXPECT_NE(report().find("\nEvents (1 line, oldest first):\n"), std::string::npos);
    EXPECT_NE(report().find("\nFrame log (1 line, oldest first):\n"), std::string::npos);
    event("second", 2s);
    const std::string text = report();
    // The blank line at the end of the expected text shows that the block stops after these two
    // events, oldest first.
    EXPECT_NE(text.find("\nEvents (2 lines, oldest first):\n"
                        "16:30:05.123  \u2014   first\n"
                        "16:30:07.123  \u2014   second\n\n"),
              std::string::npos)
        << text;
}

// A running capture hides an error, and an error hides whether a snapshot exists. The snapshot
// flag decides only when both others are empty.
TEST(CaptureRules, StatusTakesTheFirstMatch) {
    const std::optional<std::string> error = "The device did not answer";
    EXPECT_EQ(captureStatus(0.25, error, true).kind, CaptureStatus::Kind::progress);
    EXPECT_EQ(captureStatus(0.25, error, true).progress, 0.25);
    EXPECT_EQ(captureStatus(std::nullopt, error, true).kind, CaptureStatus::Kind::error);
    EXPECT_EQ(captureStatus(std::nullopt, error, true).error, *error);
    EXPECT_EQ(captureStatus(std::nullopt, std::nullopt, false).kind,
              CaptureStatus::Kind::nothingCaptured);
    EXPECT_EQ(captureStatus(std::nullopt, std::nullopt, true).kind, CaptureStatus::Kind::captured);
}

// Copy and save, like the "Again" in the title, depend on the snapshot alone and stay after a
// disconnect. Capturing needs a connected device and no capture under way.
TEST(CaptureRules, ButtonsFollowTheSnapshotTheLinkAndARunningCapture) {
    const ConnectionState connected{ConnectionState::Connected{"/dev/ttyACM0", {}}};
    const ConnectionState connecting{ConnectionState::Connecting{"/dev/ttyACM0"}};
    struct Case {
        // Refers to the caller's state without copying. The temporaries in the table live as long
        // as the array because Case is an aggregate initialised with braces; a constructor would
        // end that and leave the references dangling.
        const ConnectionState& state;
        bool hasSnapshot;
        // A progress of 0.0 already counts as a running capture and disables the button, so
        // presence matters here, not the value.
        std::optional<double> progress;
        bool copyAndSave;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {ConnectionState{}, false, std::nullopt, false, "Capture", false},
        {connecting, false, std::nullopt, false, "Capture", false},
        {connected, false, std::nullopt, false, "Capture", true},
        {connected, false, 0.0, false, "Capture", false},
        {connected, true, 0.5, true, "Capture Again", false},
        {connected, true, std::nullopt, true, "Capture Again", true},
        {ConnectionState{}, true, std::nullopt, true, "Capture Again", false},
    };
    for (const auto& c : cases) {
        const auto buttons = captureButtons(c.state, c.hasSnapshot, c.progress);
        EXPECT_EQ(buttons.showsCopyAndSave, c.copyAndSave) << c.title;
        EXPECT_EQ(buttons.captureTitle, c.title);
        EXPECT_EQ(buttons.captureEnabled, c.enabled) << c.title << c.hasSnapshot;
    }
}

}  // namespace
}  // namespace tarn
