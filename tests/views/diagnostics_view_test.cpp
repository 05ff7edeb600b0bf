// The Diagnostics pane offscreen over a device manager whose fields the tests
// arrange as the link would.
#include "views/diagnostics_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "device/device_manager.h"
#include "support/pane_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Rows = QList<QPair<QString, QString>>;

// Tests write the manager's fields directly and then call onChange() by hand; until that call the
// view has no word of the change. The view is declared after the fixture it observes, and screen
// is a reference into the view.
class DiagnosticsViewTest : public ::testing::Test {
protected:
    // A notable entry goes to the event list and the frame log, any other to the frame log alone.
    // The fixed time is 16:30:05.123 UTC, which the fixture's zone shows as 09:30:05.123.
    void log(std::string text, bool notable, LogEntry::Direction direction = LogEntry::Direction::sent) {
        manager().fields().diagnostics.append(
            {UUID::random(), WallTime(1773505805123ms), direction, std::move(text)}, notable);
        manager().fields().onChange();
    }
    // Reads the model from row 0 down, so the result is in display order, newest first.
    static QStringList texts(QListView& list) {
        QStringList out;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            out << list.model()->index(row, 0).data().toString();
        return out;
    }
    DeviceManager& manager() { return fixture.manager(); }

    PaneFixture fixture;
    DiagnosticsView view{fixture.manager()};
    DeviceScreenSection& screen = view.screenSection();
};

TEST_F(DiagnosticsViewTest, ConnectionRowsFollowTheLink) {
    EXPECT_EQ(view.connectionRows(), (Rows{{"Status", "Not Connected"}}));
    EXPECT_FALSE(screen.captureButton().isEnabled());

    fixture.setConnecting();
    EXPECT_EQ(view.connectionRows(), (Rows{{"Status", "Connecting\u2026"}}));
    EXPECT_FALSE(screen.captureButton().isEnabled());

    fixture.setConnected("/dev/ttyACM0", {"0.6.1", 1234, 480, 320, 2'000'000});
    // Memory is counted in units of 1024: 2,000,000 / 1,048,576 is 1.907, shown as "1.91 MB". The
    // protocol number gets a thousands separator.
    EXPECT_EQ(view.connectionRows(), (Rows{{"Status", "Connected \u00b7 0.6.1"},
                                           {"Firmware", "0.6.1"},
                                           {"Protocol", "1,234"},
                                           {"Panel", "480 \u00d7 320"},
                                           {"PSRAM", "1.91 MB"},
                                           {"Port", "/dev/ttyACM0"}}));
    EXPECT_TRUE(screen.captureButton().isEnabled());

    fixture.setConnected("/dev/ttyACM0", {"0.6.1", 3, 480, 320, 0});
    // Zero is spelled out in words, and the row stays in its place instead of being left out.
    EXPECT_EQ(view.connectionRows().at(4), (QPair<QString, QString>{"PSRAM", "Zero bytes"}));
    // Losing the link takes away all rows that described the device, not just the port.
    fixture.setDisconnected();
    EXPECT_EQ(view.connectionRows(), (Rows{{"Status", "Not Connected"}}));
}

TEST_F(DiagnosticsViewTest, CaptureStatusAndButtons) {
    fixture.setConnected();
    EXPECT_EQ(screen.statusText().text(), "Nothing captured yet");
    EXPECT_FALSE(screen.statusText().isHidden());
    EXPECT_TRUE(screen.copyButton().isHidden());
    EXPECT_TRUE(screen.saveButton().isHidden());
    EXPECT_EQ(screen.captureButton().text(), "Capture");
    EXPECT_TRUE(screen.picture().isHidden());

    // A capture under way: the bar, and no second capture though connected.
    manager().snapshots().fields().progress = 0.25;
    manager().snapshots().onChange();
    EXPECT_FALSE(screen.progressBar().isHidden());
    EXPECT_EQ(screen.progressBar().value(), 250);
    EXPECT_TRUE(screen.statusText().isHidden());
    EXPECT_FALSE(screen.captureButton().isEnabled());

    DeviceSnapshot snapshot;
    snapshot.width = 4;
    snapshot.height = 2;
    // Eight RGB565 pixels for 4 by 2, row by row. The second, 0xF800, has all five red bits set
    // and nothing else, so it must widen to (255, 0, 0).
    snapshot.pixels = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0};
    snapshot.date = WallTime(1773505805123ms);  // 09:30:05 in the fixture's zone
    snapshot.packedBytes = 1234;
    // Progress ends and the snapshot arrives under a single onChange(), so the view goes straight
    // from the bar to the picture.
    manager().snapshots().fields().progress.reset();
    manager().snapshots().fields().snapshot = snapshot;
    manager().snapshots().onChange();
    EXPECT_TRUE(screen.progressBar().isHidden());
    // Transfer sizes count in thousands, unlike the PSRAM row: 1234 bytes are 1.23 kB.
    EXPECT_EQ(screen.statusText().text(), "9:30:05 AM \u00b7 1.23 kB over USB");
    EXPECT_FALSE(screen.picture().isHidden());
    EXPECT_EQ(screen.picture().image().size(), QSize(4, 2));
    EXPECT_EQ(screen.picture().image().pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_FALSE(screen.copyButton().isHidden());
    EXPECT_EQ(screen.saveButton().text(), "Save\u2026");
    EXPECT_EQ(screen.captureButton().text(), "Capture Again");
    EXPECT_TRUE(screen.captureButton().isEnabled());

    // A later failure keeps the earlier picture under the orange line.
    manager().snapshots().fields().error = "The device did not answer.";
    manager().snapshots().onChange();
    EXPECT_EQ(screen.errorLine().message(), "The device did not answer.");
    EXPECT_FALSE(screen.errorLine().isHidden());
    EXPECT_TRUE(screen.statusText().isHidden());
    EXPECT_FALSE(screen.picture().isHidden());
    EXPECT_EQ(screen.captureButton().text(), "Capture Again");
}

// Covers the two lists from empty through full to cleared, and how the frame log's model announces
// new lines once the log is at its limit.
TEST_F(DiagnosticsViewTest, ListsShowTheNewestFirstAndTakeInNewLines) {
    EXPECT_FALSE(view.clearButton().isEnabled());
    EXPECT_FALSE(view.noEvents().isHidden());
    EXPECT_FALSE(view.nothingLogged().isHidden());
    EXPECT_TRUE(view.copyDiagnosticsButton().isEnabled());

    log("opened", true, LogEntry::Direction::system);
    log("ping seq=1", false);
    EXPECT_TRUE(view.clearButton().isEnabled());
    EXPECT_TRUE(view.noEvents().isHidden());
    EXPECT_EQ(texts(view.eventList()), QStringList{"opened"});
    EXPECT_EQ(texts(view.frameLog()), (QStringList{"ping seq=1", "opened"}));

    // The spies start after the first two lines, so they count only what the loop below adds.
    QSignalSpy resets(view.frameLog().model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view.frameLog().model(), &QAbstractItemModel::rowsInserted);
    // The loop adds 300 lines, numbers 2 to 301, to the two already there. The log holds 300, so
    // "opened" and "ping seq=1" drop off the old end and 301 down to 2 remain.
    for (size_t i = 2; i <= DiagnosticsLog::kTrafficLimit + 1; ++i)
        log("ping seq=" + std::to_string(i), false);
    // Lines must come in as inserted rows, one signal each. A model reset would make a list view
    // lose its selection and current row on every frame.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), static_cast<int>(DiagnosticsLog::kTrafficLimit));
    const QStringList shown = texts(view.frameLog());
    ASSERT_EQ(shown.size(), static_cast<int>(DiagnosticsLog::kTrafficLimit));
    EXPECT_EQ(shown.front(), "ping seq=301");
    EXPECT_EQ(shown.back(), "ping seq=2");
    EXPECT_EQ(view.frameLog().model()->index(0, 0).data(Qt::ToolTipRole), "ping seq=301");

    // Clearing empties both lists at once and brings back the placeholder and the disabled button.
    view.clearButton().click();
    EXPECT_EQ(view.frameLog().model()->rowCount(), 0);
    EXPECT_EQ(view.eventList().model()->rowCount(), 0);
    EXPECT_FALSE(view.clearButton().isEnabled());
    EXPECT_FALSE(view.nothingLogged().isHidden());
    // The list must still follow the log after a clear, starting again from nothing.
    log("after", false);
    EXPECT_EQ(texts(view.frameLog()), QStringList{"after"});
}

TEST_F(DiagnosticsViewTest, CopyDiagnosticsPutsTheReportOnTheClipboard) {
    fixture.setConnected();
    log("opened", true, LogEntry::Direction::system);
    view.copyDiagnosticsButton().click();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Tarn ")) << text.toStdString();
    // Sections count from 0, so this is the third line. It holds the time of the copy, which
    // changes with each run, so only the start of the year is checked.
    EXPECT_TRUE(text.section('\n', 2, 2).startsWith("Captured 20")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nConnection: Connected \u00b7 0.6.1\nFirmware: 0.6.1\n")) << text.toStdString();
    // The report runs oldest first, the reverse of the list on screen. A single entry also checks
    // the singular "1 line", and the dash stands where a system entry has no direction.
    EXPECT_TRUE(text.endsWith("Frame log (1 line, oldest first):\n09:30:05.123  \u2014   opened\n"))
        << text.toStdString();
}

}  // namespace
}  // namespace tarn
