/*
 * Checks that settings keep their types, survive a restart and do not cost the user an existing
 * file. A FileSettings reads its file on construction and saves on set and remove; when a save
 * fails, the new value is still readable from memory. A file with bad content is moved aside and a
 * fresh one takes its place, while one that cannot be read or moved is left alone for as long as
 * that store lives. Tests that replace the global log sink put the old one back before the vector
 * it writes to goes away.
 */
#include "base/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "base/files.h"
#include "base/log.h"
#include "support/aside_names.h"
#include "support/locked_folder.h"
#include "support/temp_dir.h"
#include "support/unreadable_at_start.h"

namespace tarn {
namespace {

// Holds a zero byte and 0xFF, which cannot occur in UTF-8 text, so the file has to store data in
// some encoded form to give back the same bytes.
const StoredValue::Data kBytes{0x00, 0xFF, '{', '}', 0x7F};

// Used on both the memory and the file store, which holds them to the same behaviour. A key added
// here needs its check in expectOneOfEach.
void storeOneOfEach(Settings& s) {
    s.set("flag", true);
    s.set("count", int64_t{42});
    s.set("ratio", 0.25);
    // Written to JSON as a bare 3, this would look like an integer on reload, so the file has to
    // keep the difference.
    s.set("whole", 3.0);
    s.set("name", "Tarn \u00B7 desk");
    s.set("blob", kBytes);
    s.set("list", StoredValue::Array{int64_t{1}, "two", false});
    s.set("dict", StoredValue::Dictionary{{"b", 2.5}, {"a", StoredValue::Array{}}});
}

void expectOneOfEach(const Settings& s) {
    EXPECT_EQ(s.boolean("flag").value, true);
    EXPECT_EQ(s.integer("count").value, 42);
    // 0.25 is exact in binary, so comparing with equality is sound.
    EXPECT_EQ(s.real("ratio").value, 0.25);
    EXPECT_EQ(s.object("whole"), StoredValue(3.0)) << "a whole double stays a double";
    EXPECT_EQ(s.string("name").value, "Tarn \u00B7 desk");
    EXPECT_EQ(s.data("blob").value, kBytes);
    EXPECT_EQ(s.object("list"), StoredValue(StoredValue::Array{int64_t{1}, "two", false}));
    EXPECT_EQ(s.object("dict"),
              StoredValue(StoredValue::Dictionary{{"b", 2.5}, {"a", StoredValue::Array{}}}));
}

TEST(Settings, EachTypeRoundTripsInMemoryAndThroughTheFile) {
    MemorySettings memory;
    storeOneOfEach(memory);
    expectOneOfEach(memory);

    TempDir dir;
    // The Tarn folder does not exist yet, so the first save has to create it.
    const auto file = dir.path() / "Tarn" / "settings.json";
    {
        FileSettings settings(file);
        storeOneOfEach(settings);
        expectOneOfEach(settings);
    }
    FileSettings reloaded(file);
    expectOneOfEach(reloaded);
    reloaded.remove("flag");
    // A second store opened while reloaded still lives already misses the key, so remove saves at
    // once and does not wait for destruction.
    EXPECT_TRUE(FileSettings(file).boolean("flag").isAbsent());
}

// Absent and wrong type both leave value empty, and the two flags tell them apart. Conversion goes
// one way: the integer 5 reads as 5.0, but 2.5 does not read as an integer, the text "5" is not
// parsed, and 5 is no Boolean.
TEST(Settings, TellsAbsentFromWrongType) {
    MemorySettings s;
    s.set("text", "5");
    s.set("number", int64_t{5});
    EXPECT_TRUE(s.boolean("missing").isAbsent());
    EXPECT_FALSE(s.boolean("missing").isWrongType());
    EXPECT_EQ(s.boolean("missing").valueOr(true), true);

    EXPECT_TRUE(s.integer("text").isWrongType());
    EXPECT_FALSE(s.integer("text").value.has_value());
    EXPECT_TRUE(s.data("text").isWrongType());
    EXPECT_TRUE(s.boolean("number").isWrongType());
    EXPECT_EQ(s.real("number").value, 5.0) << "integers read as doubles";
    s.set("fraction", 2.5);
    EXPECT_TRUE(s.integer("fraction").isWrongType());
}

TEST(Settings, JsonReadsListsAndDictionaries) {
    MemorySettings s;
    s.set("approved", StoredValue::Dictionary{{"clock", "ab12"}});
    s.set("blob", kBytes);
    auto approved = s.json("approved");
    ASSERT_TRUE(approved.value);
    // The comparison is with the serialized text, so the spaces inside the braces are part of what
    // is expected.
    EXPECT_EQ(approved.value->serialized(), R"({ "clock": "ab12" })");
    EXPECT_TRUE(s.json("blob").isWrongType()) << "data has no JSON form";
}

TEST(Settings, UnreadableFileIsMovedAsideAndDefaultsApply) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    // The text breaks off inside true, as a write cut short would leave it.
    ASSERT_TRUE(files::writeAtomically(file, "{\"display.flipped\": tru").ok());
    std::vector<std::string> lines;
    auto previous =
        setLogSink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });

    // The second argument is the time from which the suffix of the set-aside name is made; a fixed
    // one makes that name predictable.
    FileSettings settings(file, WallTime(std::chrono::seconds(1'800'000'000)));
    // Restored ahead of the checks, because a failing ASSERT returns from the test at once and
    // would leave the global sink writing to a destroyed vector.
    setLogSink(previous);

    EXPECT_TRUE(settings.boolean("display.flipped").isAbsent());
    ASSERT_EQ(lines.size(), 1u);
    const auto aside = dir.path() / "settings.json.corrupt-20270115T080000Z";
    EXPECT_EQ(*files::readRegular(aside, size_t{1} << 30), "{\"display.flipped\": tru")
        << "the bad file is kept, not overwritten";
    // The move freed the path, so this save creates a new file there and leaves the one set aside
    // untouched.
    settings.set("display.flipped", true);
    EXPECT_EQ(FileSettings(file).boolean("display.flipped").value, true);
    EXPECT_TRUE(std::filesystem::exists(aside));
}

// Too large to read is set aside like unreadable, never written over by the
// first save.
TEST(Settings, AFileOverTheLimitIsMovedAsideNotReplaced) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(files::writeAtomically(file, "{}").ok());
    // One byte past the limit is the smallest size that has to be refused.
    std::filesystem::resize_file(file, FileSettings::kFileLimit + 1);  // sparse
    std::vector<std::string> lines;
    auto previous =
        setLogSink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    {
        FileSettings settings(file, WallTime(std::chrono::seconds(1'800'000'000)));
        settings.set("display.flipped", true);
    }
    setLogSink(previous);
    const auto aside = dir.path() / "settings.json.corrupt-20270115T080000Z";
    EXPECT_EQ(std::filesystem::file_size(aside), FileSettings::kFileLimit + 1);
    EXPECT_EQ(FileSettings(file).boolean("display.flipped").value, true);
    EXPECT_EQ(lines, std::vector<std::string>{"Settings file " + file.string() +
                                              " is unreadable (larger than 64 MiB); moved it to "
                                              "settings.json.corrupt-20270115T080000Z and "
                                              "started with defaults"});
}

// A folder at the first set-aside name, and a second damaged file in the same
// second: each file is kept under a name of its own.
TEST(Settings, ADamagedFileIsMovedAsideUnderAFreeName) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    const auto aside = asideName(file, "20270115T080000Z");
    // The inner folder shows afterwards that the folder holding the name was neither replaced nor
    // emptied.
    std::filesystem::create_directories(aside / "inside");
    const WallTime now(std::chrono::seconds(1'800'000'000));
    std::vector<std::string> lines;
    auto previous =
        setLogSink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    // Both texts are valid JSON but not an object. The folder holds the first name, so "[1]" goes
    // to the suffix -2 and the save puts a good file in its place. The next round overwrites that
    // with "[2]", which finds -2 taken as well and goes to -3.
    for (const std::string damaged : {"[1]", "[2]"}) {
        ASSERT_TRUE(files::writeAtomically(file, damaged).ok());
        FileSettings settings(file, now);
        settings.set("display.flipped", true);
    }
    setLogSink(previous);
    EXPECT_EQ(fileBytes(asideName(file, "20270115T080000Z", 2)), "[1]");
    EXPECT_EQ(fileBytes(asideName(file, "20270115T080000Z", 3)), "[2]");
    EXPECT_TRUE(std::filesystem::is_directory(aside / "inside"));
    EXPECT_EQ(FileSettings(file).boolean("display.flipped").value, true);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Settings file " + file.string() +
                      " is unreadable (not an object); moved it to "
                      "settings.json.corrupt-20270115T080000Z-2 and started with defaults",
                  "Settings file " + file.string() +
                      " is unreadable (not an object); moved it to "
                      "settings.json.corrupt-20270115T080000Z-3 and started with defaults"}));
}

// No save replaces such a file while the store lives, nor after a restart
// that finds it so again.
TEST(Settings, AFileThatCannotBeReadOrMovedAsideIsLeftAsItIs) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    const WallTime now(std::chrono::seconds(1'800'000'000));
    struct Case {
        const char* name;
        std::string bytes;
        // Runs its argument in the case's conditions.
        std::function<void(const std::function<void()>&)> under;
        std::string loaded, kept;  // the line logged at start; why nothing is saved
    };
    // Permission bits do not hold back root, so a locked folder refuses root with EPERM where
    // other users get EACCES.
    const std::string lockedReason = std::strerror(::geteuid() == 0 ? EPERM : EACCES);
    const Case cases[] = {
        {"unreadable", R"({"display.backlight": 10})",
         [](const std::function<void()>& run) {
             // With no descriptor free the file cannot be opened, so its content, valid here,
             // stays unknown. It must not be treated as damaged and moved aside.
             NoFreeDescriptors none;
             run();
         },
         "Cannot read " + file.string() +
             ": Too many open files; starting with default settings and leaving the file as it is",
         "it could not be read (Too many open files)"},
        {"damaged, every set-aside name taken", "[1]",
         [&](const std::function<void()>& run) {
             // Leaves no free name: the bare one and the suffixes -2 to -100 make up the hundred
             // that are tried.
             TakenAsideNames taken(file, "20270115T080000Z");
             run();
         },
         "Settings file " + file.string() +
             " is unreadable (not an object) and cannot be moved aside (every name from "
             "settings.json.corrupt-20270115T080000Z to settings.json.corrupt-20270115T080000Z-100 "
             "is taken); started with defaults and left the file as it is",
         "it could neither be read nor moved aside (every name from "
         "settings.json.corrupt-20270115T080000Z to settings.json.corrupt-20270115T080000Z-100 "
         "is taken)"},
        {"damaged, in a folder that cannot be changed", "[1]",
         [&](const std::function<void()>& run) {
             ASSERT_TRUE(lockFolder(dir.path(), true));
             run();
             lockFolder(dir.path(), false);
         },
         "Settings file " + file.string() +
             " is unreadable (not an object) and cannot be moved "
             "aside (" +
             lockedReason + "); started with defaults and left the file as it is",
         "it could neither be read nor moved aside (" + lockedReason + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(files::writeAtomically(file, c.bytes).ok());
        const std::string refused = "Settings cannot be saved (Cannot write " + file.string() +
                                    ": " + c.kept +
                                    " and is left as it is); changes last until "
                                    "Tarn quits";
        for (int start = 0; start < 2; ++start) {  // and again after a restart
            std::vector<std::string> lines;
            auto previous = setLogSink(
                [&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
            std::unique_ptr<FileSettings> settings;
            // The store is constructed under the case's conditions, and they are over by the time
            // set is called. The refusal to save therefore rests on what the store remembers from
            // loading, not on a write that fails now.
            c.under([&] { settings = std::make_unique<FileSettings>(file, now); });
            EXPECT_TRUE(settings->integer("display.backlight").isAbsent());
            settings->set("display.backlight", int64_t{80});
            settings->set("display.flipped", true);
            EXPECT_EQ(settings->integer("display.backlight").value, 80) << "kept in memory";
            EXPECT_EQ(settings->saveProblem(), c.kept + " and is left as it is");
            setLogSink(previous);
            // Two calls to set give one refusal line, since a store does not log the same problem
            // again. A new store after the restart does.
            EXPECT_EQ(lines, (std::vector<std::string>{c.loaded, refused}));
            EXPECT_EQ(fileBytes(file), c.bytes);
            // Counts the folder's entries: just the settings file, so no temporary or set-aside
            // file was left behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        }
    }
}

TEST(Settings, AFileThatCannotBeReachedAtStartIsNotWrittenOverOnceItCanBe) {
    for (const UnreadableAtStart& c : unreadableAtStart()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "Tarn" / "settings.json";
        const std::string bytes = R"({"display.backlight": 10})";
        ASSERT_TRUE(files::writeAtomically(file, bytes).ok());
        // The order matters: hidden while the store is constructed, back in reach before set. The
        // store never saw the 10 on disk, so although the write could now succeed, saving would
        // replace content it knows nothing about.
        c.hide(file);
        std::vector<std::string> lines;
        auto previous = setLogSink(
            [&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
        FileSettings settings(file);
        EXPECT_TRUE(settings.integer("display.backlight").isAbsent());
        c.lift(file);
        settings.set("display.backlight", int64_t{80});
        setLogSink(previous);
        EXPECT_EQ(settings.saveProblem(),
                  "it could not be read (" + c.reason + ") and is left as it is");
        EXPECT_EQ(fileBytes(file), bytes);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Cannot read " + file.string() + ": " + c.reason +
                                "; starting with default settings and leaving the file as it is");
    }
}

// The Settings window shows it while it lasts.
TEST(Settings, TellsWhyChangesAreNotSavedForAsLongAsItIsSo) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    std::ofstream(file) << "{}";
    auto previous = setLogSink([](LogLevel, std::string_view, std::string_view) {});
    FileSettings settings(file);
    std::vector<std::optional<std::string>> told;
    // The connection has to stay in a variable, because the listener is dropped when it is
    // destroyed.
    Connection listening =
        settings.saveProblemChanged.connect([&] { told.push_back(settings.saveProblem()); });
    EXPECT_EQ(settings.saveProblem(), std::nullopt);
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    settings.set("display.backlight", int64_t{80});
    settings.set("display.flipped", true);
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    settings.set("display.flipped", false);
    setLogSink(previous);
    // Three calls to set give two notices. The first fails and is told, the second fails for the
    // same reason and is silent, and the third succeeds and clears the problem.
    EXPECT_EQ(told,
              (std::vector<std::optional<std::string>>{"the file is read-only", std::nullopt}));
    // 80 was set while the file was read-only. It is on disk now because a save writes the values
    // held in memory, not just the one that changed last.
    EXPECT_EQ(FileSettings(file).integer("display.backlight").value, 80);
}

TEST(Settings, FailedWriteLeavesThePreviousFileAndKeepsTheValueInMemory) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    FileSettings settings(file);
    settings.set("display.backlight", int64_t{80});
    auto previous = setLogSink([](LogLevel, std::string_view, std::string_view) {});
    {
        // The limit lasts to the end of this block, so it stops this one save. Writing straight
        // into the settings file would have damaged it here; that the reload still finds 80 shows
        // the old content stays until a new file is complete.
        FileSizeLimit limit(8);
        settings.set("screensaver.style", "a long enough text to go past the limit");
    }
    setLogSink(previous);
    EXPECT_EQ(settings.string("screensaver.style").value,
              "a long enough text to go past the limit");
    FileSettings reloaded(file);
    EXPECT_EQ(reloaded.integer("display.backlight").value, 80);
    EXPECT_TRUE(reloaded.string("screensaver.style").isAbsent());
}

TEST(Settings, KeepsTheFileAsTheUserKeepsIt) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    const auto kept = dir.path() / "dotfiles" / "tarn.json";
    std::filesystem::create_directories(kept.parent_path());
    std::vector<std::string> lines;
    auto previous =
        setLogSink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });

    // A link to a file kept elsewhere is written through.
    std::ofstream(kept) << R"({"display.backlight": 10})";
    std::filesystem::create_symlink(kept, file);
    {
        FileSettings settings(file);
        EXPECT_EQ(settings.integer("display.backlight").value, 10);
        settings.set("display.backlight", int64_t{80});
    }
    // Renaming a new file onto this path would have put a regular file where the link was, and the
    // file kept elsewhere would have stopped following the settings.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(FileSettings(kept).integer("display.backlight").value, 80);
    EXPECT_TRUE(lines.empty());

    // A read-only file is left as it is, and said so once.
    std::filesystem::remove(file);
    std::ofstream(file) << R"({"display.backlight": 10})";
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    {
        FileSettings settings(file);
        settings.set("display.backlight", int64_t{80});
        settings.set("display.flipped", true);
        EXPECT_EQ(settings.integer("display.backlight").value, 80);
    }
    EXPECT_EQ(*files::readRegular(file, size_t{1} << 30), R"({"display.backlight": 10})");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(lines,
              std::vector<std::string>{"Settings cannot be saved (Cannot write " + file.string() +
                                       ": the file is read-only); changes last until "
                                       "Tarn quits"});

    // A FIFO is neither waited on nor replaced.
    lines.clear();
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    {
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here,
        // so a plain open would hang the test.
        FileSettings settings(file);
        EXPECT_TRUE(settings.integer("display.backlight").isAbsent());
        settings.set("display.backlight", int64_t{80});
    }
    EXPECT_TRUE(std::filesystem::is_fifo(file));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Cannot read " + file.string() +
                             ": it is not a regular file; starting with default settings and "
                             "leaving the file as it is",
                         "Settings cannot be saved (Cannot write " + file.string() +
                             ": it could not be read (it is not a regular file) and is left as "
                             "it is); changes last until Tarn quits"}));
    setLogSink(previous);
}

}  // namespace
}  // namespace tarn
