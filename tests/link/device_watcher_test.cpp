/*
 * Drives the watchers that report a device being attached or detached, and the choice of a fixed
 * device path. The fixed-path tests use real files and symbolic links in a temporary directory,
 * while a manual scheduler supplies the time, so polling runs without waiting. Reports turns each
 * signal into a short text line, which makes the order of events and the device numbers easy to
 * compare. The udev watcher is tested for matching identities and for starting with no device
 * present.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "link/fixed_path_device_watcher.h"
#include "link/udev_device_watcher.h"
#include "support/fake_descriptor_watcher.h"
#include "support/manual_scheduler.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace tarn {
namespace {

using Device = DeviceWatcher::Device;

// The callbacks capture this, so the object must stay where it is for as long as a watcher can
// still report to it.
struct Reports {
    std::vector<std::string> lines;
    std::vector<Connection> listening;
    void attach(DeviceWatcher& watcher) {
        listening.push_back(
            watcher.onAttach.connect([this](const Device& d) { add("attach", d); }));
        listening.push_back(
            watcher.onDetach.connect([this](const Device& d) { add("detach", d); }));
    }
    // Gives lines such as "attach 1 dev": the event, the device number and the last part of the
    // path. For a symbolic link that is the link's own name, not its target's.
    void add(const char* what, const Device& d) {
        lines.push_back(std::string(what) + " " + std::to_string(d.deviceID) + " " +
                        fs::path(d.path).filename().string());
    }
    // Empties the list as it returns it, so each expectation sees only what was reported since the
    // last one.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class FixedPathWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Anything left under
        // that name by an earlier process is removed before the directory is made.
        dir = fs::temp_directory_path() / ("tarn-watch-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path dir;
    ManualScheduler scheduler;
    Reports reports;
};

TEST_F(FixedPathWatcherTest, ReportsAPresentPathBeforeStartReturnsAndOnlyOnce) {
    touch(dir / "dev");
    FixedPathDeviceWatcher watcher(scheduler, (dir / "dev").string());
    reports.attach(watcher);
    watcher.start();
    // The scheduler has not been advanced yet, so the report came from inside start().
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 1 dev"}));
    const size_t tasks = scheduler.pendingCount();
    // A second start must add neither a report nor a scheduled task, hence the count taken just
    // before it.
    watcher.start();
    scheduler.advance(2s);
    EXPECT_TRUE(reports.take().empty());
    EXPECT_EQ(scheduler.pendingCount(), tasks);
    EXPECT_EQ(watcher.devices().size(), 1u);
}

TEST_F(FixedPathWatcherTest, PollsOnlyWhileNothingIsAttached) {
    const fs::path link = dir / "dev";
    FixedPathDeviceWatcher watcher(scheduler, link.string());
    reports.attach(watcher);
    watcher.start();
    EXPECT_TRUE(reports.take().empty());

    touch(dir / "pts1");
    // The watched path is a link to a file, as with a pseudo-terminal behind a stable name. The
    // watcher follows it to decide whether a device is there.
    fs::create_symlink(dir / "pts1", link);
    scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 1 dev"}));
    // Attached: the line's own hang-up tells when it goes, nothing wakes.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    fs::remove(dir / "pts1");  // a dangling link is no device
    scheduler.advance(5s);
    EXPECT_TRUE(reports.take().empty());
    // Losing the port brings the detach and starts the polling again. Nothing is attached during
    // the five seconds, because the link still points to a missing file.
    watcher.portLost(1);
    scheduler.advance(5s);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"detach 1 dev"}));

    // Restoring the target makes the link valid again. The number goes up to 2 even though the
    // path is the same.
    touch(dir / "pts1");
    scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 2 dev"}));

    // Replaced while attached (the emulated device restarted): once the old
    // line is lost, the new one is a new device.
    touch(dir / "pts2");
    fs::create_symlink(dir / "pts2", dir / "next");
    // Renaming over the old link replaces it in one step, so there is no moment when the path is
    // missing. The watcher therefore cannot learn of the change from the path disappearing;
    // portLost tells it.
    fs::rename(dir / "next", link);
    watcher.portLost(2);
    scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"detach 2 dev", "attach 3 dev"}));
}

TEST_F(FixedPathWatcherTest, ALostLineIsAttachedAgainAtTheNextCheck) {
    // The same identity before and after: a replug between two checks.
    touch(dir / "dev");
    FixedPathDeviceWatcher watcher(scheduler, (dir / "dev").string());
    reports.attach(watcher);
    watcher.start();
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 1 dev"}));

    // A number that is not the attached device's is ignored, and so is a second loss of device 1,
    // which is already detached. The three calls give one detach.
    watcher.portLost(7);  // not the port reported
    watcher.portLost(1);
    watcher.portLost(1);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"detach 1 dev"}));
    // The file was there all along, so the next poll finds it and attaches it under a new number.
    scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 2 dev"}));
    scheduler.advance(5s);
    EXPECT_TRUE(reports.take().empty());
}

TEST_F(FixedPathWatcherTest, DestructionReportsNothing) {
    touch(dir / "dev");
    {
        FixedPathDeviceWatcher watcher(scheduler, (dir / "dev").string());
        reports.attach(watcher);
        watcher.start();
    }
    fs::remove(dir / "dev");
    // Advancing the time would run any task the destroyed watcher had left behind. The one line
    // expected is the attach from its lifetime, so going away does not count as a detach.
    scheduler.advance(2s);
    EXPECT_EQ(reports.take(), (std::vector<std::string>{"attach 1 dev"}));
}

TEST(UdevDeviceWatcher, RecognisesOnlyTheTarnIdentity) {
    struct Case {
        const char* vendor;
        const char* product;
        bool tarn;
    };
    // Both ids must match in full, with letter case ignored. A trailing space, a 0x prefix or an
    // extra leading digit is refused, so neither a prefix nor a numeric comparison would do.
    constexpr Case kCases[] = {
        {"303a", "4005", true},   {"303A", "4005", true},    {"303a", "4006", false},
        {"1a86", "4005", false},  {"303a", "", false},       {"", "", false},
        {"303a ", "4005", false}, {"0x303a", "4005", false}, {"1303a", "4005", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(UdevDeviceWatcher::isTarnIdentity(c.vendor, c.product), c.tarn)
            << c.vendor << ":" << c.product;
}

TEST(UdevDeviceWatcher, EnumeratesWithoutADeviceAndWatchesItsMonitor) {
    FakeDescriptorWatcher descriptors;
    UdevDeviceWatcher watcher(descriptors);
    Reports reports;
    reports.attach(watcher);
    watcher.start();
    watcher.start();
    // No Tarn device is plugged into a test machine; other ttys are skipped.
    EXPECT_TRUE(reports.take().empty());
    // Starting twice must not watch the monitor twice. The limit also allows for none, where no
    // monitor is available.
    EXPECT_LE(descriptors.watchCount(), 1u);
}

TEST(DeviceWatcher, FixedPathComesFromTheArgumentsOrTheEnvironment) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        std::optional<std::string> path;
    };
    // The argument wins over the environment, in both the separate and the "=" form. "--device"
    // with nothing after it falls back to the environment, and an empty value counts as no path.
    // "--devices" must not be taken for "--device" just because it begins the same way. A null
    // environment stands for an unset variable, as getenv returns it.
    const Case kCases[] = {
        {{}, nullptr, std::nullopt},
        {{}, "", std::nullopt},
        {{}, "/tmp/env", "/tmp/env"},
        {{"--device", "/tmp/a"}, "/tmp/env", "/tmp/a"},
        {{"-v", "--device=/tmp/b"}, nullptr, "/tmp/b"},
        {{"--device"}, "/tmp/env", "/tmp/env"},
        {{"--device="}, nullptr, std::nullopt},
        {{"--devices", "/tmp/c"}, nullptr, std::nullopt},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(fixedDevicePath(c.arguments, c.environment), c.path)
            << ::testing::PrintToString(c.arguments);
}

}  // namespace
}  // namespace tarn
