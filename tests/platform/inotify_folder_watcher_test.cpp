/*
 * Runs the inotify folder watcher on real temporary folders, with a fake descriptor watcher in
 * place of a main loop. The watcher is told of events only when a test calls notifyAll(), so each
 * test changes the disk, lets one turn pass and then compares a running count of changes. The last
 * tests follow a folder that is removed, replaced or missing from the start.
 */
#include "platform/linux/inotify_folder_watcher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_descriptor_watcher.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

struct WatcherFixture : ::testing::Test {
    TempDir temp;
    FakeDescriptorWatcher loop;
    int changes = 0;
    // Declared last so that it is destroyed first, while the loop and the counter its callback
    // uses still exist.
    std::unique_ptr<InotifyFolderWatcher> watcher = std::make_unique<InotifyFolderWatcher>(
        temp.path(), [this] { ++changes; }, loop);
};

TEST_F(WatcherFixture, OneCallPerBatchOfChanges) {
    watcher->start();
    // A second start adds no second descriptor to the loop.
    watcher->start();
    EXPECT_EQ(loop.watchCount(), 1u);
    loop.notifyAll();
    EXPECT_EQ(changes, 0);  // nothing pending

    // An editor's save: a temporary file renamed over the original.
    std::ofstream(temp.path() / ".clock.json.tmp") << "{}";
    fs::rename(temp.path() / ".clock.json.tmp", temp.path() / "clock.json");
    std::ofstream(temp.path() / "cat.png") << "png";
    // Creating, writing and renaming leave several inotify events queued; reading them in one turn
    // must give one call.
    loop.notifyAll();
    EXPECT_EQ(changes, 1);

    // A change of permissions alone counts as a change too.
    fs::permissions(temp.path() / "cat.png", fs::perms::owner_read);
    loop.notifyAll();
    EXPECT_EQ(changes, 2);
}

TEST_F(WatcherFixture, ReleasingStopsWatching) {
    watcher->start();
    watcher.reset();
    EXPECT_EQ(loop.watchCount(), 0u);
}

TEST(InotifyFolderWatcher, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    TempDir temp;
    const fs::path folder = temp.path() / "Screens";
    fs::create_directory(folder);
    FakeDescriptorWatcher loop;
    int changes = 0;
    InotifyFolderWatcher watcher(
        folder, [&] { ++changes; }, loop);
    watcher.start();

    fs::remove_all(folder);
    loop.notifyAll();
    EXPECT_EQ(changes, 1);
    std::ofstream(temp.path() / "settings.json") << "{}";  // the parent's other entries
    loop.notifyAll();
    EXPECT_EQ(changes, 1);

    // The folder's return is itself a change, and the file written next shows that its contents
    // are watched again.
    fs::create_directory(folder);
    loop.notifyAll();
    EXPECT_EQ(changes, 2);
    std::ofstream(folder / "clock.json") << "{}";
    loop.notifyAll();
    EXPECT_EQ(changes, 3);

    // Moved away and another made in its place: the new one is watched, not the old.
    fs::rename(folder, temp.path() / "Old");
    fs::create_directory(folder);
    loop.notifyAll();
    EXPECT_EQ(changes, 4);
    // An inotify watch follows the inode through a rename, so a watch left on the old folder would
    // raise the count here.
    std::ofstream(temp.path() / "Old" / "gone.json") << "{}";
    loop.notifyAll();
    EXPECT_EQ(changes, 4);
    std::ofstream(folder / "new.json") << "{}";
    loop.notifyAll();
    EXPECT_EQ(changes, 5);
}

TEST(InotifyFolderWatcher, AMissingFolderIsNotWatched) {
    FakeDescriptorWatcher loop;
    InotifyFolderWatcher watcher(
        "/nonexistent/Screens", [] {}, loop);
    // Neither the folder nor its parent exists, so there is nothing to register with the loop.
    watcher.start();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(loop.watchCount(), 0u);
}

}  // namespace
}  // namespace tarn
