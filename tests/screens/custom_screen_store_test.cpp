/*
 * Drives the screen store over a temporary folder and checks what it shows, reports, logs and
 * writes back. A case puts files in the folder, then either calls reload directly or lets a change
 * pass through the folder watcher and the debounce on a manual clock, so no test waits in real
 * time. Approvals live in a trust object over in-memory settings, and a restart is played by
 * building a second store, sometimes with a second trust, over the same folder and settings.
 * Whether the folder exists before start decides if the sample screen appears, so the cases differ
 * in creating it first.
 */
#include "screens/custom_screen_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/hex.h"
#include "base/sha256.h"
#include "platform/linux/inotify_folder_watcher.h"
#include "platform/trash.h"
#include "support/fake_descriptor_watcher.h"
#include "support/fake_folder_watcher.h"
#include "support/manual_scheduler.h"
#include "support/recording_telemetry_client.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A valid screen with one widget and one shell source, so it needs approval before it counts as
// approved. Title and command go into the JSON unescaped: a quote or backslash in either would
// break the file.
std::string screenFile(const std::string& title, const std::string& command = "uptime") {
    return R"({"title": ")" + title + R"(", "sources": {"up": {"shell": ")" + command +
           R"(", "every": 60}}, "widgets": [{"type": "text", "x": 0, "y": 40, "text": "{{up}}"}]})";
}

// Cut off inside the widget array, so it can't be parsed as JSON.
const std::string kBroken = R"({"title": "Broken", "widgets": [)";

// The store over a fresh folder, watched by the real inotify watcher; the
// main loop is played by notifying every watched descriptor.
struct StoreFixture : ::testing::Test {
    TempDir temp;
    // Not created here. A test that wants no sample screen creates it before calling start.
    fs::path folder = temp.path() / "Tarn" / "Screens";
    ManualScheduler scheduler;
    FakeDescriptorWatcher descriptors;
    MemorySettings settings;
    ScreenTrust trust{&settings};
    // Built from the folder, scheduler, descriptors and trust above, so it must stay declared
    // after them; members are initialised in declaration order and destroyed in reverse.
    CustomScreenStore store{
        folder,
        trust,
        {.scheduler = scheduler,
         .makeWatcher = InotifyFolderWatcher::factory(descriptors),
         .editorCheck = [](std::string_view bytes) -> std::optional<ScreenNotEditable> {
             // Stands in for the editor's own check by looking for the quoted key in the raw
             // bytes. Text from screenFile contains it, so those screens count as not editable.
             if (bytes.find("\"x\"") == std::string_view::npos) return std::nullopt;
             return ScreenNotEditable{"widgets[0]", "is placed by x/y"};
         }}};
    std::vector<std::string> lines;
    int changes = 0;
    std::vector<std::set<std::string>> sheetChanges;

    // The connections come after the lists and the counter that their callbacks write to, so they
    // are destroyed before them.
    Connection logging =
        store.onLog.connect([this](const std::string& line) { lines.push_back(line); });
    Connection counting = store.onChange.connect([this] { ++changes; });
    Connection sheets = store.onSheetChange.connect(
        [this](const std::set<std::string>& ids) { sheetChanges.push_back(ids); });

    void write(const std::string& name, const std::string& text) {
        // A failed ASSERT only leaves this helper; the test itself runs on with the failure
        // recorded.
        ASSERT_TRUE(files::writeAtomically(folder / name, text));
    }
    // The main loop sees the changes, then the debounce runs out.
    void settle() {
        // The order matters: the notification starts the debounce, and only then can advancing the
        // clock run it out.
        descriptors.notifyAll();
        scheduler.advance(150ms);
    }
    std::vector<std::string> reportNames() const {
        std::vector<std::string> names;
        for (const auto& report : store.reports()) names.push_back(report.fileName);
        return names;
    }
};

TEST_F(StoreFixture, FirstStartWritesTheSampleAndApprovesIt) {
    store.start();
    EXPECT_TRUE(fs::exists(folder / "system.json"));
    ASSERT_EQ(store.screens().size(), 1u);
    EXPECT_EQ(store.screens()[0].id, "system");
    EXPECT_TRUE(store.reports()[0].isLoaded);
    EXPECT_EQ(store.reports()[0].summary, CustomScreenStore::summary(store.screens()[0]));
    EXPECT_EQ(store.approvedScreens().size(), 1u);
    EXPECT_THAT(lines, ElementsAre("Screens: 1 loaded from 1 file"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.generation(), 1);

    // A deleted sample is not written again.
    fs::remove(folder / "system.json");
    settle();
    EXPECT_THAT(store.screens(), IsEmpty());
    // The folder is still there but empty, and asking for it again must not bring the sample back.
    store.createFolder();
    EXPECT_FALSE(fs::exists(folder / "system.json"));
}

// The stored approval belongs to a screen with no file. Starting on an empty folder must not clear
// it, or a user whose files are briefly absent would have to approve them again.
TEST_F(StoreFixture, AnExistingFolderGetsNoSampleAndKeepsItsApprovals) {
    fs::create_directories(folder);
    settings.set(ScreenTrust::storageKey, StoredValue::Dictionary{{"gone", "abc"}});
    // Made after the settings are filled, unlike the fixture's own trust, which was built before
    // the test body ran.
    ScreenTrust kept(&settings);
    CustomScreenStore empty(folder, kept, {.scheduler = scheduler});
    empty.start();
    EXPECT_FALSE(fs::exists(folder / "system.json"));
    EXPECT_THAT(empty.screens(), IsEmpty());
    EXPECT_THAT(empty.reports(), IsEmpty());
    EXPECT_EQ(kept.approved().size(), 1u);
}

TEST_F(StoreFixture, BurstsOfEditsReloadOnceAfterTheDebounce) {
    store.start();
    const int before = store.generation();
    // Writes fall at 0, 100 and 200 ms and the loop ends at 300 ms, only 100 ms after the last
    // one. A debounce that didn't restart with each change would already have reloaded at 150 ms.
    for (int i = 0; i < 3; ++i) {
        write("clock.json", screenFile("Clock " + std::to_string(i)));
        descriptors.notifyAll();
        scheduler.advance(100ms);
    }
    EXPECT_EQ(store.generation(), before);
    // Now 350 ms, exactly 150 ms after the last write.
    scheduler.advance(50ms);
    EXPECT_EQ(store.generation(), before + 1);
    ASSERT_NE(store.screen("clock"), nullptr);
    EXPECT_EQ(store.screen("clock")->title, "Clock 2");
    // Lookup by id is case-sensitive, even though two files may not differ only in case.
    EXPECT_EQ(store.screen("Clock"), nullptr);
    // A new screen that runs something waits for the user.
    EXPECT_EQ(store.approvedScreens().size(), 1u);
    scheduler.advance(1s);
    EXPECT_EQ(store.generation(), before + 1);
}

TEST_F(StoreFixture, ABrokenFileKeepsItsLastGoodVersion) {
    store.start();
    write("clock.json", screenFile("Clock"));
    settle();
    // A copy, because the pointer belongs to the store and the next reload may replace what it
    // points to.
    const CustomScreen good = *store.screen("clock");
    lines.clear();
    changes = 0;

    write("clock.json", kBroken);
    settle();
    EXPECT_EQ(*store.screen("clock"), good);
    // clock.json sorts before the sample's system.json.
    const auto& report = store.reports()[0];
    EXPECT_EQ(report.fileName, "clock.json");
    EXPECT_FALSE(report.isLoaded);
    EXPECT_TRUE(report.isShowingLastGoodVersion);
    // Summary and title describe the version still on show, not the broken text on disk.
    EXPECT_EQ(report.summary, "“Clock” · 1 widget · 1 source");
    EXPECT_EQ(report.title, "Clock");
    EXPECT_FALSE(report.issues.empty());
    EXPECT_THAT(lines, ElementsAre("Screens: 1 file has errors; see Custom Screens below"));
    // The set of screens on show is the same as before, so listeners have nothing to redraw.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.reportedErrorCount(), 1);

    // After a restart the broken file shows nothing.
    CustomScreenStore restarted(folder, trust, {.scheduler = scheduler});
    // The last good version is held in memory only, so a new store has nothing to fall back on.
    restarted.reload();
    EXPECT_EQ(restarted.screen("clock"), nullptr);
    EXPECT_EQ(restarted.reports()[0].summary, "Not loaded");
    EXPECT_FALSE(restarted.reports()[0].isShowingLastGoodVersion);
}

TEST_F(StoreFixture, FilesAreReadInFileManagerOrderAndNamesClash) {
    fs::create_directories(folder);
    // The hidden file and the text file are skipped without a report, while an upper-case
    // extension is accepted.
    for (const char* name : {"b.json", "a10.json", "a2.json", "A1.JSON", ".hidden.json", "x.txt"})
        write(name, screenFile(name));
    // Written after b.json yet it wins the page, since with neither known before, the file order
    // decides and not the order of writing.
    write("B.json", screenFile("B"));
    store.reload();
    // Digits compare by value, so 2 comes before 10. Letter case is ignored at first and only
    // settles the tie between B.json and b.json.
    EXPECT_THAT(reportNames(), ElementsAre("A1.JSON", "a2.json", "a10.json", "B.json", "b.json"));
    const auto& clash = store.reports()[4];
    EXPECT_THAT(clash.issues, ElementsAre(ScreenIssue{
                                  "b.json", "", "another file already provides a page named “b”"}));
    EXPECT_EQ(clash.editorProblem, (ScreenNotEditable{"", "could not be read"}));
    EXPECT_EQ(store.screens().size(), 4u);
    // Five counts the files that got a report: four loaded plus the refused duplicate.
    EXPECT_THAT(lines, ElementsAre("Screens: 4 loaded from 5 files, 1 with errors"));
    EXPECT_EQ(store.reports()[0].editorProblem,
              (ScreenNotEditable{"widgets[0]", "is placed by x/y"}));
}

// Sorting alone would give the page to the upper-case newcomer, which could then displace an
// approved screen. The screen already on show comes first, whether it is approved (k) or still
// waiting (m).
TEST_F(StoreFixture, ANameThatDiffersOnlyInCaseNeverTakesAKnownScreensPlace) {
    store.start();
    write("k.json", screenFile("Approved"));
    write("m.json", screenFile("Waiting"));
    settle();
    trust.approve(*store.screen("k"));
    // Kept to prove that the stored approval is left untouched, not revoked and made anew for
    // other content.
    const std::string approval = trust.approved().at("k");

    // Newcomers that sort first: each is the duplicate, and nothing is revoked.
    write("K.json", screenFile("Newcomer", "touch X"));
    write("M.json", screenFile("Newcomer", "touch X"));
    settle();
    ASSERT_NE(store.screen("k"), nullptr);
    EXPECT_EQ(store.screen("k")->title, "Approved");
    EXPECT_EQ(store.screen("K"), nullptr);
    ASSERT_NE(store.screen("m"), nullptr);
    EXPECT_EQ(store.screen("m")->title, "Waiting");
    EXPECT_EQ(store.screen("M"), nullptr);
    EXPECT_THAT(reportNames(), ElementsAre("K.json", "k.json", "M.json", "m.json", "system.json"));
    EXPECT_THAT(store.reports()[0].issues,
                ElementsAre(ScreenIssue{"K.json", "", "another file already provides a page named “K”"}));
    EXPECT_EQ(trust.approved().at("k"), approval);

    // After a restart the approved one still wins.
    ScreenTrust reread(&settings);
    // This store has shown nothing yet, so only the stored approval can put k.json ahead of
    // K.json, which sorts first.
    CustomScreenStore restarted(folder, reread, {.scheduler = scheduler});
    restarted.reload();
    ASSERT_NE(restarted.screen("k"), nullptr);
    EXPECT_EQ(restarted.screen("K"), nullptr);
    EXPECT_TRUE(restarted.isApproved(*restarted.screen("k")));
    EXPECT_EQ(reread.approved().at("k"), approval);
}

TEST_F(StoreFixture, AnApprovalStoredInTheEarlierFormHoldsOnlyForWhatItCovered) {
    fs::create_directories(folder);
    write("clock.json", screenFile("Clock"));
    // Approved once as one source "echo benign U+0001 shell NUL touch X";
    // the file now holds two sources that joined to the same text.
    write("swap.json", R"({"title": "Swap", "sources": {"a": {"shell": "echo benign"},
                          "b": {"shell": "touch X"}}, "widgets": [{"type": "text", "x": 0,
                          "y": 40, "text": "{{a}} {{b}}"}]})");
    // The earlier form hashed every source as kind, NUL, command, with U+0001 between sources.
    // Different sets of sources can therefore give the same text and the same hash.
    const auto before = [](const std::string& joined) { return lowerHex(sha256(joined)); };
    // The s suffix keeps the full length of each literal. A plain literal would end at its first
    // NUL, and both entries would hash just the word shell.
    settings.set(ScreenTrust::storageKey,
                 StoredValue::Dictionary{
                     {"clock", before("shell\0uptime"s)},
                     {"swap", before("shell\0echo benign\x01shell\0touch X"s)}});
    ScreenTrust earlier(&settings);
    CustomScreenStore upgraded(folder, earlier, {.scheduler = scheduler});
    upgraded.start();

    const auto shown = upgraded.approvedScreens();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, "clock");
    // An old approval that is accepted is replaced by the current identity.
    EXPECT_EQ(earlier.approved().at("clock"), ScreenTrust::identity(shown[0]));
    // A fresh trust over the same settings shows that the replacement was stored, not just held in
    // memory.
    EXPECT_EQ(ScreenTrust(&settings).approved().at("clock"), ScreenTrust::identity(shown[0]));
    // The old hash matches these two sources as well, but it can't tell them from the single
    // source that was approved, so the user has to be asked again.
    EXPECT_FALSE(upgraded.isApproved(*upgraded.screen("swap")));
}

TEST_F(StoreFixture, AFileIsReadAgainOnlyWhenItsBytesChange) {
    fs::create_directories(folder);
    // Counts editor checks as a sign that the file was processed. Declared before the store
    // because the callback holds a reference to it.
    int checks = 0;
    CustomScreenStore counted(folder, trust,
                              {.scheduler = scheduler,
                               .editorCheck = [&](std::string_view) -> std::optional<ScreenNotEditable> {
                                   ++checks;
                                   return std::nullopt;
                               }});
    write("clock.json", screenFile("Clock"));
    // Three reloads of the same bytes give one check; the first does the work and the other two
    // reuse its result.
    for (int i = 0; i < 3; ++i) counted.reload();
    EXPECT_EQ(checks, 1);
    write("clock.json", screenFile("Clock 2"));
    counted.reload();
    counted.reload();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(counted.screen("clock")->title, "Clock 2");
}

TEST_F(StoreFixture, AFileThatCannotBeReadSaysSo) {
    fs::create_directories(folder / "odd.json");  // a folder named like a screen file
    store.reload();
    ASSERT_EQ(store.reports().size(), 1u);
    EXPECT_THAT(store.reports()[0].issues,
                ElementsAre(ScreenIssue{"odd.json", "", "could not be read"}));
    EXPECT_EQ(store.reports()[0].summary, "Not loaded");
}

TEST_F(StoreFixture, TrashingMovesTheFileAndRevokesItsApproval) {
    const fs::path trashFolder = temp.path() / "Trash";
    // Sends files to a trash inside the temporary folder, so the test never touches the user's
    // own.
    store.moveToTrashAction = [&](const fs::path& file) -> Result<Unit, CustomScreenStore::Error> {
        auto moved = trash::moveToTrash(file, trashFolder);
        // The error has to be passed on, because the store revokes the approval only after a
        // successful move.
        if (!moved) return fail(moved.error());
        return Unit{};
    };
    store.start();
    write("clock.json", screenFile("Clock"));
    settle();
    trust.approve(*store.screen("clock"));
    // The sample, approved by start, and clock.
    ASSERT_EQ(trust.approved().size(), 2u);

    ASSERT_TRUE(store.moveToTrash("clock.json"));
    EXPECT_FALSE(fs::exists(folder / "clock.json"));
    // The desktop trash layout: the file goes under files, and a matching trashinfo under info
    // records where it came from.
    EXPECT_TRUE(fs::exists(trashFolder / "files" / "clock.json"));
    const auto info =
        files::readRegular(trashFolder / "info" / "clock.json.trashinfo", size_t{1} << 30);
    ASSERT_TRUE(info);
    EXPECT_THAT(*info, ::testing::HasSubstr("Path=" + (folder / "clock.json").string()));
    EXPECT_FALSE(trust.approved().contains("clock"));
    // Gone without settle, so the store has reloaded as part of the move.
    EXPECT_EQ(store.screen("clock"), nullptr);

    // A file that cannot be moved keeps its approval.
    auto missing = store.moveToTrash("system.json.missing");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(trust.approved().contains("system"));
}

TEST_F(StoreFixture, NamesThatLeaveTheFolderAreRefused) {
    // Empty, absolute, with a separator, or containing two dots in a row. The last name has no
    // separator and is still refused.
    for (const char* name : {"", "/tmp/x", "../x", "a/b", "..", "x..json"}) {
        EXPECT_FALSE(store.filePath(name)) << name;
        EXPECT_FALSE(store.createFile(name, "{}")) << name;
        EXPECT_FALSE(store.moveToTrash(name)) << name;
    }
    // The extension is added when absent and kept as written when present in any case.
    EXPECT_EQ(*store.filePath("Stats"), folder / "Stats.json");
    EXPECT_EQ(*store.filePath("Stats.JSON"), folder / "Stats.JSON");
    EXPECT_FALSE(fs::exists(temp.path() / "x.json"));
}

TEST_F(StoreFixture, CreatingNeverOverwrites) {
    store.start();
    const ScreenTemplate& system = ScreenTemplate::catalog().front();
    // start has already written system.json, so the template's copy takes the next free name,
    // system-2.
    auto id = store.createFromTemplate(system);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "system-2");
    EXPECT_EQ(*files::readRegular(folder / "system-2.json", size_t{1} << 30), system.json);
    EXPECT_NE(store.screen("system-2"), nullptr);  // reloaded at once

    auto copy = store.createFile("clock", screenFile("Clock"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, "clock");
    // Clock and clock would clash as page names, so the newcomer gets a suffix although the exact
    // name is free.
    EXPECT_EQ(*store.createFile("Clock", "{}"), "Clock-2");
    EXPECT_EQ(*files::readRegular(folder / "clock.json", size_t{1} << 30), screenFile("Clock"));
}

TEST_F(StoreFixture, ReplacedSpriteSheetsRedrawTheirScreens) {
    const std::string sprite =
        R"({"title": "Cat", "widgets": [{"type": "sprite", "x": 0, "y": 40, "sheet": "cat.png", "count": 1}]})";
    fs::create_directories(folder);
    write("cat.json", sprite);
    // Not a real image; the test relies on the sheet's presence and modification time, not on its
    // pixels.
    write("cat.png", "png");
    store.start();
    // Seeing a sheet for the first time is not a change.
    EXPECT_THAT(sheetChanges, IsEmpty());

    // Moved ahead by hand, so the time differs for certain; the bytes stay the same.
    fs::last_write_time(folder / "cat.png", fs::last_write_time(folder / "cat.png") + 10s);
    lines.clear();
    settle();
    EXPECT_THAT(sheetChanges, ElementsAre(std::set<std::string>{"cat"}));
    // No line about loaded screens, because the screen file itself did not change.
    EXPECT_THAT(lines, ElementsAre("Screens: cat.png changed"));

    // Deleted counts as changed.
    fs::remove(folder / "cat.png");
    settle();
    EXPECT_EQ(sheetChanges.size(), 2u);
}

TEST_F(StoreFixture, TelemetryFollowsTheFailingCount) {
    ScopedTelemetry telemetry;
    fs::create_directories(folder);
    store.reload();
    // Reads the log anew at each call, so the steps below compare running totals.
    auto failures = [&] { return telemetry.client().logs().size(); };

    write("a.json", kBroken);
    store.reload();
    ASSERT_EQ(failures(), 1u);
    const auto line = telemetry.client().logs().back();
    EXPECT_EQ(line.message, "Screen files failed validation");
    EXPECT_EQ(line.attributes.at("files.failed"), TelemetryValue(1));
    EXPECT_EQ(line.attributes.at("files.loaded"), TelemetryValue(0));

    write("b.json", kBroken);
    store.reload();
    // The count goes from one to two and then stays, so these two reloads add a single line.
    store.reload();
    EXPECT_EQ(failures(), 2u);
    fs::remove(folder / "a.json");
    fs::remove(folder / "b.json");
    store.reload();
    // Falling back to zero is not logged, though the store's own count does follow.
    EXPECT_EQ(failures(), 2u);
    EXPECT_EQ(store.reportedErrorCount(), 0);
}

TEST(CustomScreenStoreWatching, ReleasingTheStoreStopsItsWatcher) {
    TempDir temp;
    ManualScheduler scheduler;
    FakeFolderWatchers watchers;
    ScreenTrust trust;
    // Held by pointer so that the test can destroy the store while the scheduler lives on.
    auto store = std::make_unique<CustomScreenStore>(
        temp.path() / "Screens", trust,
        CustomScreenStore::Services{.scheduler = scheduler, .makeWatcher = watchers.factory()});
    store->start();
    ASSERT_NE(watchers.last(), nullptr);
    EXPECT_EQ(watchers.last()->startCount, 1);
    // Leaves a debounced reload waiting in the scheduler. It must be raised before the reset, or
    // the last step would have nothing pending to test.
    watchers.last()->onChange();
    store.reset();
    // The fake reports no watcher once the store that owned it is gone.
    EXPECT_EQ(watchers.last(), nullptr);
    scheduler.advance(1s);  // the pending reload does nothing
}

}  // namespace
}  // namespace tarn
