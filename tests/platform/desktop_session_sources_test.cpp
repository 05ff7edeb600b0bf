// The session's lock and the accessibility bus, where there is no desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <memory>
#include <vector>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/logind_screen_lock_source.h"

namespace tarn {
namespace {

QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarn-test-bus"),
                                         QStringLiteral("tarn-no-bus"));
}

struct App {
    int argc = 0;
    std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, nullptr);
};

TEST(LogindScreenLockSource, WithoutLogindTheStateIsUnknownAndNothingIsTold) {
    App app;
    LogindScreenLockSource source(noBus());
    EXPECT_FALSE(source.isAvailable());
    EXPECT_EQ(source.screenLocked(), std::nullopt);
    Connection lock = source.observeLock([] { FAIL(); });
    Connection unlock = source.observeUnlock([] { FAIL(); });
}

TEST(LogindScreenLockSource, TellsEachLockOnceWhenTheHintConfirmsIt) {
    App app;
    LogindScreenLockSource source(noBus());
    std::vector<bool> told;
    Connection lock = source.observeLock([&] { told.push_back(true); });
    Connection unlock = source.observeUnlock([&] { told.push_back(false); });
    source.report(true, false);  // Lock signal
    source.report(true, true);   // the hint follows: the same lock
    source.report(true, false);  // a second Lock signal is passed on
    source.report(false, true);  // a locker that only sets the hint
    source.report(false, true);
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));
}

TEST(AtSpiAccessibility, WithoutTheAccessibilityBusNothingIsTrusted) {
    App app;
    AtSpiAccessibility accessibility(noBus());
    EXPECT_FALSE(accessibility.isAvailable());
    EXPECT_FALSE(accessibility.isTrusted(true));
    EXPECT_TRUE(accessibility.runningApplications().empty());
    EXPECT_EQ(accessibility.applicationElement({std::nullopt, "Teams", 42}), nullptr);
}

TEST(AtSpiAccessibility, NamesRolesAsTheProbeKnowsThem) {
    EXPECT_EQ(AtSpiAccessibility::axRole("push button"), "AXButton");
    EXPECT_EQ(AtSpiAccessibility::axRole("check box"), "AXCheckBox");
    EXPECT_EQ(AtSpiAccessibility::axRole("frame"), "AXWindow");
    EXPECT_EQ(AtSpiAccessibility::axRole("scroll pane"), "AXScrollPane");
}

}  // namespace
}  // namespace tarn
