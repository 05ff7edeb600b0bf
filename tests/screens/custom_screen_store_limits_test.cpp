// Screen files that are not ordinary files, or far too big, and a Screens
// folder that is removed and made again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/settings.h"
#include "platform/linux/inotify_folder_watcher.h"
#include "screens/custom_screen_store.h"
#include "support/fake_descriptor_watcher.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kClock =
    R"({"title": "Clock", "widgets": [{"type": "text", "x": 0, "y": 40, "text": "12:00"}]})";

struct StoreLimits : ::testing::Test {
    TempDir temp;
    fs::path folder = temp.path() / "Screens";
    ManualScheduler scheduler;
    FakeDescriptorWatcher descriptors;
    MemorySettings settings;
    ScreenTrust trust{&settings};
    CustomScreenStore store{
        folder,
        trust,
        {.scheduler = scheduler, .makeWatcher = InotifyFolderWatcher::factory(descriptors)}};

    StoreLimits() { fs::create_directories(folder); }

    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(files::writeAtomically(folder / name, text));
    }
    // The report of a file as "loaded" or its one finding.
    std::string outcome(const std::string& name) const {
        for (const auto& report : store.reports()) {
            if (report.fileName != name) continue;
            if (report.isLoaded) return "loaded";
            return report.issues.size() == 1 ? report.issues[0].message : "several findings";
        }
        return "no report";
    }
};

TEST_F(StoreLimits, OnlyRegularFilesWithinTheCapAreRead) {
    write("clock.json", kClock);
    // Just at the cap: spaces after the object are still JSON.
    std::string atCap = kClock;
    atCap.resize(CustomScreenStore::kFileSizeLimit, ' ');
    write("at-cap.json", atCap);
    const std::string huge(5 * 1000 * 1000, ' ');
    write("huge.json", huge);
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.json");
    fs::create_symlink("clock.json", folder / "link.json");
    fs::create_directory(folder / "folder.json");

    store.reload();  // returns at once: nothing waits on the pipe or reads the device

    EXPECT_EQ(outcome("clock.json"), "loaded");
    EXPECT_EQ(outcome("at-cap.json"), "loaded");
    EXPECT_EQ(outcome("link.json"), "loaded");  // a link to a regular file is followed
    EXPECT_EQ(outcome("huge.json"), "too large to read: 5000000 bytes, the limit is 1048576 bytes");
    EXPECT_EQ(outcome("pipe.json"), "could not be read");
    EXPECT_EQ(outcome("zero.json"), "could not be read");
    EXPECT_EQ(outcome("folder.json"), "could not be read");
    EXPECT_EQ(store.screens().size(), 3u);
    // Refused files stay as they were.
    EXPECT_EQ(fs::file_size(folder / "huge.json"), huge.size());
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.json"));
}

TEST_F(StoreLimits, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    write("clock.json", kClock);
    store.start();
    ASSERT_EQ(store.screens().size(), 1u);

    fs::remove_all(folder);
    descriptors.notifyAll();
    scheduler.advance(150ms);
    EXPECT_TRUE(store.screens().empty());

    fs::create_directory(folder);
    descriptors.notifyAll();
    write("clock.json", kClock);
    write("other.json", kClock);
    descriptors.notifyAll();
    scheduler.advance(150ms);
    EXPECT_EQ(store.screens().size(), 2u);
}

}  // namespace
}  // namespace tarn
