// The app's updater over a fake of the system's updater.
#include "app/app_updater.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_updater_backend.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

// The fake backend and the onChange listener append to the same list, so a test can check the
// order of backend calls and field changes by comparing one vector.
struct UpdaterFixture {
    explicit UpdaterFixture(bool start = false) {
        // The updater takes ownership of the fake. The raw pointer is taken before the move and
        // stays usable only while the updater lives.
        auto owned = std::make_unique<FakeUpdaterBackend>(calls);
        backend = owned.get();
        updater = std::make_unique<AppUpdater>(scheduler, std::move(owned), start);
        changes = updater->onChange.connect([this] {
            calls.push_back(std::string("field ") +
                            (updater->canCheckForUpdates() ? "can" : "cannot") +
                            (updater->checksAutomatically() ? " auto" : " manual"));
        });
    }

    // Members are destroyed in reverse, so the listener and the updater go before the list they
    // write to and the scheduler the updater uses.
    ManualScheduler scheduler;
    std::vector<std::string> calls;
    FakeUpdaterBackend* backend = nullptr;
    std::unique_ptr<AppUpdater> updater;
    Connection changes;
};

TEST(AppUpdater, CannotCheckUntilTheFirstReportReachesTheMainLoop) {
    UpdaterFixture f;
    EXPECT_EQ(f.calls, std::vector<std::string>{"created"});
    EXPECT_TRUE(f.updater->checksAutomatically());
    EXPECT_FALSE(f.updater->canCheckForUpdates());
    f.scheduler.runPending();
    EXPECT_TRUE(f.updater->canCheckForUpdates());

    // Only real changes are told; a "cannot" report turns checks off again.
    f.calls.clear();
    // The field is already true, so the first report adds no line. Only the false one does, which
    // leaves a single entry for two reports.
    f.backend->report(true);
    f.backend->report(false);
    f.scheduler.runPending();
    EXPECT_FALSE(f.updater->canCheckForUpdates());
    EXPECT_EQ(f.calls, std::vector<std::string>{"field cannot auto"});

    // The call reaches the backend even though the field now says that checks are off.
    f.updater->checkForUpdates();
    EXPECT_EQ(f.calls.back(), "check");
    // Every kind of check may run.
    for (auto kind : {UpdaterBackend::CheckKind::userInitiated,
                      UpdaterBackend::CheckKind::scheduled, UpdaterBackend::CheckKind::background})
        EXPECT_TRUE(f.backend->mayCheck(kind));

    EXPECT_EQ(UpdaterFixture(true).calls, std::vector<std::string>{"start"});
}

TEST(AppUpdater, TheUpdaterGetsTheAutomaticFlagBeforeTheFieldChanges) {
    UpdaterFixture f;
    f.scheduler.runPending();
    f.calls.clear();
    f.updater->setChecksAutomatically(false);
    f.updater->setChecksAutomatically(true);
    f.updater->setChecksAutomatically(true);
    // The repeated true is passed to the backend again but changes no field, so the last "auto
    // true" has no field line after it.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"auto false", "field can manual", "auto true",
                                                 "field can auto", "auto true"}));
}

TEST(AppUpdater, AReportFromAnotherThreadLandsOnTheMainThread) {
    UpdaterFixture f;
    f.scheduler.runPending();
    std::thread::id storedOn;
    Connection seen = f.updater->onChange.connect([&] { storedOn = std::this_thread::get_id(); });
    // The join ensures the report has been made, yet the field keeps its old value until the
    // scheduler runs on this thread.
    std::thread([&] { f.backend->report(false); }).join();
    EXPECT_TRUE(f.updater->canCheckForUpdates());
    f.scheduler.runPending();
    EXPECT_FALSE(f.updater->canCheckForUpdates());
    EXPECT_EQ(storedOn, std::this_thread::get_id());

    // A report the updater no longer lives to see does nothing.
    f.backend->report(true);
    // This destroys the fake too, so f.backend must not be used afterwards. The queued report then
    // runs without an updater.
    f.updater.reset();
    f.scheduler.runPending();
}

}  // namespace
}  // namespace tarn
