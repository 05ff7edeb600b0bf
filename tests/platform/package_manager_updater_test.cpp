// The Linux updater: updates come from the package manager.
#include "platform/linux/package_manager_updater.h"

#include <gtest/gtest.h>


namespace tarn {
namespace {

TEST(PackageManagerUpdater, CanAlwaysCheckTellsTheUserWhereUpdatesComeFromAndNeverChecksAlone) {
    std::vector<std::string> told;
    PackageManagerUpdater updater("Tarn",
                                  [&](const std::string& text) { told.push_back(text); });
    // Captured by reference and read at each check, so the test can change the answer later.
    bool allowed = true;
    updater.start(true, [&](UpdaterBackend::CheckKind kind) {
        EXPECT_EQ(kind, UpdaterBackend::CheckKind::userInitiated);
        return allowed;
    });

    std::vector<bool> reports;
    Connection observed = updater.observeCanCheck([&](bool can) { reports.push_back(can); });
    // An observer is told the present value as soon as it subscribes.
    EXPECT_EQ(reports, std::vector<bool>{true});

    updater.checkForUpdates();
    EXPECT_EQ(told, std::vector<std::string>{
                        "New versions of Tarn come from your system's package manager. Use its "
                        "software updater to check for updates."});
    // The handler given to start() is asked before every message. When it answers false nothing is
    // shown, so the count stays at 1.
    allowed = false;
    updater.checkForUpdates();
    EXPECT_EQ(told.size(), 1u);

    // Both stay false although start() was given true.
    EXPECT_FALSE(updater.offersAutomaticChecks());
    EXPECT_FALSE(updater.checksAutomatically());
}

}  // namespace
}  // namespace tarn
