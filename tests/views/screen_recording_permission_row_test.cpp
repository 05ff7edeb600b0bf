// The Screen Recording row over a fake screenshot tool, offscreen.
#include "views/screen_recording_permission_row.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "support/fake_screenshot_tool.h"
#include "support/pane_fixture.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

// Checks the permission row's text, colour and button against a fake screenshot tool whose answer
// a test sets. The application member is set up before any widget. A row takes its state from the
// tool when built, and reads it again when the application becomes active.
class ScreenRecordingPermissionRowTest : public ::testing::Test {
protected:
    QApplication& app = paneApplication();
    FakeScreenshotTool tool;
};

TEST_F(ScreenRecordingPermissionRowTest, AllowedShowsNoButton) {
    ScreenRecordingPermissionRow row(tool);
    row.show();
    EXPECT_TRUE(row.hasAccess());
    EXPECT_EQ(row.statusText().text(), "Screenshot portal allowed");
    EXPECT_EQ(row.statusText().palette().color(QPalette::WindowText).rgb(),
              secondaryLabelColor(row.palette()).rgb());
    EXPECT_FALSE(row.allowButton().isVisible());
}

TEST_F(ScreenRecordingPermissionRowTest, RefusedAsksAndFollowsTheAppBecomingActive) {
    // Set before the row is built, since the row shows its state from the start.
    tool.allowed = false;
    ScreenRecordingPermissionRow row(tool);
    row.show();
    EXPECT_EQ(row.statusText().text(), "Screenshot portal needed");
    EXPECT_EQ(row.statusText().palette().color(QPalette::WindowText).rgb(),
              readableColor(kWarningOrange, row.palette()).rgb());
    ASSERT_TRUE(row.allowButton().isVisible());
    EXPECT_EQ(row.allowButton().text(), "Allow…");

    // The request is only counted; the fake still refuses, so the row must not assume success.
    row.allowButton().click();
    EXPECT_EQ(tool.accessRequests, 1);
    EXPECT_FALSE(row.hasAccess());
    EXPECT_TRUE(row.allowButton().isVisible());

    // Granted in the desktop's settings: nothing shows until the app is back.
    tool.allowed = true;
    // Emitted by hand. Going inactive must not refresh the row, though access is already granted.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(row.hasAccess());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(row.hasAccess());
    EXPECT_EQ(row.statusText().text(), "Screenshot portal allowed");
    EXPECT_FALSE(row.allowButton().isVisible());
    // Still 1: coming back checks access without asking again.
    EXPECT_EQ(tool.accessRequests, 1);
}

}  // namespace
}  // namespace tarn
