/*
 * Drives PushedValues through its whole life: values are pushed by name, checked, kept in memory,
 * written to a JSON file and read back by a new store. A push answers with no message on success;
 * otherwise the message says why, and memory, file and listeners stay as they were. The
 * constructor reads the file, so log capture and staged failures must be in place before the store
 * is made. What it finds there decides the rest: a damaged file is moved aside and pushes go on,
 * while a file that can't be read or moved makes later pushes fail.
 */
#include "screens/pushed_values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "base/files.h"
#include "base/log.h"
#include "base/reference_date.h"
#include "support/aside_names.h"
#include "support/locked_folder.h"
#include "support/temp_dir.h"
#include "support/unreadable_at_start.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Serves both as the time of the first push and as the time the store starts, so it appears in
// files as the date 86400 and in set-aside names as a stamp.
const WallTime kT0 = wallTimeFromReferenceSeconds(86400);  // 2001-01-02 00:00:00 UTC

// Sorted because a directory iterator gives no particular order and the checks compare whole
// lists. Folders are listed too but not entered.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The limit of 1 GiB lies far above the store's own 16 MiB, so that files the store refuses can
// still be compared here.
std::string readFile(const std::filesystem::path& path) {
    auto bytes = files::readRegular(path, size_t{1} << 30);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
}

// The store's log lines while it lives.
class LogLines {
public:
    // The sink is installed while previous_ is being initialized. Since lines is declared before
    // previous_, it already exists by then and can take a line at once. The text is copied, as a
    // view need not outlast the call.
    LogLines()
        : previous_(setLogSink([this](LogLevel, std::string_view, std::string_view line) {
              lines.emplace_back(line);
          })) {}
    // The sink points at this object, so it has to be replaced before the object goes away.
    ~LogLines() { setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

// The limit is inclusive: 64 characters pass and 65 do not. A name of nothing but dots is valid,
// while a letter outside ASCII is not. The name with a zero byte is built with its length, or it
// would end at "a" and be valid.
TEST(PushedValues, NameRule) {
    const std::string longest(64, 'n');
    for (const std::string& name : {longest, std::string("build.status"), std::string("a-b_c.1"),
                                    std::string("..."), std::string("Z9")})
        EXPECT_TRUE(PushedValues::isValidName(name)) << name;
    for (const std::string& name :
         {longest + "n", std::string(""), std::string("a b"), std::string("a/b"),
          std::string("caf\u00E9"), std::string("a:b"), std::string("a\0b", 3)})
        EXPECT_FALSE(PushedValues::isValidName(name)) << name;
}

// Size is measured on the value as given: 8192 characters and one space are too many, although
// trimming would make them fit. Emptiness is judged without the surrounding white space, yet an
// accepted value keeps it.
TEST(PushedValues, RefusesBadPushesInOrderAndChangesNothing) {
    struct Case {
        std::string name;
        std::string value;
        std::optional<std::string> message;
    };
    const std::string name = "a name is up to 64 letters, digits, _ . and -";
    const Case cases[] = {
        {"", "", name},  // the name is checked before the value
        {std::string(65, 'x'), "ok", name},
        {"bad name", "ok", name},
        {"v", std::string(8193, 'x'), "a value may be 8 KB at most"},
        {"v", std::string(8192, 'x') + " ", "a value may be 8 KB at most"},
        {"v", " \n\t\r\n ", "the value is empty"},
        {"v", "", "the value is empty"},
        {"v", std::string(8192, 'x'), std::nullopt},
        {"v", "  padded \n", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder and store for each row, so that leftovers of one row can't hide or fake a
        // write in the next.
        TempDir dir;
        PushedValues store(dir.path() / "pushed-values.json", kT0);
        int changes = 0;
        Connection counting = store.onChange.connect([&](const std::string&) { ++changes; });
        EXPECT_EQ(store.set(c.name, c.value, kT0), c.message) << c.name << " = " << c.value;
        if (c.message) {
            EXPECT_TRUE(store.entries().empty());
            EXPECT_EQ(changes, 0);
            // Not even an empty file or a temporary one may appear for a refused push.
            EXPECT_TRUE(filesIn(dir.path()).empty());
        } else {
            ASSERT_NE(store.entry(c.name), nullptr);
            EXPECT_EQ(store.entry(c.name)->text, c.value);  // stored untrimmed
            EXPECT_EQ(changes, 1);
        }
    }
}

// Replacing a value is reported like adding one, so "build" is heard twice while the store holds
// two entries. The date is replaced together with the text.
TEST(PushedValues, ReplacesByNameAndReportsEachPush) {
    PushedValues store(std::nullopt, kT0);
    std::vector<std::string> changed;
    Connection listening =
        store.onChange.connect([&](const std::string& name) { changed.push_back(name); });
    EXPECT_EQ(store.set("build", "running", kT0), std::nullopt);
    EXPECT_EQ(store.set("build", "passing", kT0 + 5s), std::nullopt);
    EXPECT_EQ(store.set("other", "1", kT0 + 6s), std::nullopt);
    EXPECT_THAT(changed, ElementsAre("build", "build", "other"));
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(*store.entry("build"), (PushedValues::Entry{"passing", kT0 + 5s}));
    EXPECT_EQ(store.entry("missing"), nullptr);
}

TEST(PushedValues, KeepsAtMostSixtyFourEvictingTheOldest) {
    // The value pushed at second i is named n(100 - i): n100 is the oldest, at second 0, and n37
    // the newest, at second 63.
    PushedValues store(std::nullopt, kT0);
    // Names in reverse of their age, so eviction cannot just follow name order.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(store.set("n" + std::to_string(100 - i), "v", kT0 + std::chrono::seconds(i)),
                  std::nullopt);
    // Exactly at the limit, and nothing has been evicted yet.
    ASSERT_EQ(store.entries().size(), 64u);

    // Replacing an existing name evicts nothing and makes it the newest.
    EXPECT_EQ(store.set("n100", "again", kT0 + 100s), std::nullopt);
    EXPECT_EQ(store.entries().size(), 64u);

    // A new name evicts the one pushed longest ago: n99 now (n100 was renewed).
    EXPECT_EQ(store.set("fresh", "v", kT0 + 101s), std::nullopt);
    EXPECT_EQ(store.entries().size(), 64u);
    // n99 dates from second 1, which became the earliest once n100 moved to second 100.
    EXPECT_EQ(store.entry("n99"), nullptr);
    EXPECT_NE(store.entry("n100"), nullptr);
    EXPECT_NE(store.entry("fresh"), nullptr);
}

TEST(PushedValues, WritesCompactFileThatReadsBack) {
    TempDir dir;
    // The folder "sub" does not exist yet, so the first push has to create it.
    const auto file = dir.path() / "sub" / "pushed-values.json";
    {
        // With this mask a file created in the ordinary way would be readable by others, 0644, so
        // the 0600 below has to come from the store. A stricter mask in the environment could
        // otherwise make the check pass by itself. The mask belongs to the whole process and is
        // put back after the push.
        const mode_t umask = ::umask(022);
        PushedValues store(file, kT0);
        EXPECT_EQ(store.set("build.status", "passing", kT0), std::nullopt);
        ::umask(umask);
        // Read while the store still lives: the push itself writes the file, not the destructor.
        EXPECT_EQ(readFile(file), R"({"build.status":{"text":"passing","date":86400}})");
        // What scripts push may be private.
        EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    }
    const WallTime fractional = kT0 + 123456789ns;
    {
        // Writing replaces the whole file, so this store must have loaded "build.status" first for
        // both entries to be found below.
        PushedValues store(file, kT0);
        EXPECT_EQ(store.set("q", " \"quoted\" \u00E9\n", fractional), std::nullopt);
    }
    PushedValues reloaded(file, kT0);
    ASSERT_EQ(reloaded.entries().size(), 2u);
    EXPECT_EQ(*reloaded.entry("build.status"), (PushedValues::Entry{"passing", kT0}));
    const auto* q = reloaded.entry("q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->text, " \"quoted\" \u00E9\n");
    // Compared as seconds, the form the file holds, because a time that went through a
    // floating-point number need not return to the same nanosecond.
    EXPECT_EQ(secondsSinceReferenceDate(q->date), secondsSinceReferenceDate(fractional));
    EXPECT_THAT(filesIn(dir.path() / "sub"), ElementsAre(file));  // no temporary left behind
}

// Member order, white space and unknown members don't matter, but text and date must both be there
// with the right types. One bad entry fails the whole decode, as "b" does beside a good "a" in the
// last row.
TEST(PushedValues, DecodesOnlyObjectsOfTextAndDate) {
    const auto ok = PushedValues::decode(
        "\n{ \"a\" : { \"date\" : 1.5 , \"text\" : \"x\" , \"extra\": null } }\n");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->at("a").text, "x");
    EXPECT_EQ(secondsSinceReferenceDate(ok->at("a").date), 1.5);
    // An empty object is a valid file without entries, which differs from the missing result that
    // marks damage.
    EXPECT_EQ(PushedValues::decode("{}"), PushedValues::Entries{});

    for (std::string_view bad :
         {"", "[]", "not json", R"({"a":1})", R"({"a":{"text":"x"}})", R"({"a":{"date":1}})",
          R"({"a":{"text":1,"date":1}})", R"({"a":{"text":"x","date":"1"}})",
          R"({"a":{"text":"x","date":1},"b":[]})"})
        EXPECT_EQ(PushedValues::decode(bad), std::nullopt) << bad;
}

// The time given to the constructor names the file that is set aside, so the expected name is
// fixed by kT0.
TEST(PushedValues, DamagedOrOversizedFileStartsEmptyAndIsKeptAside) {
    struct Case {
        std::string name, bytes, why;
    };
    // Well-formed values, but more than the store reads.
    const std::string oversized =
        R"({"a":{"text":")" + std::string(PushedValues::kMaxFileBytes, 'x') + R"(","date":1}})";
    const Case cases[] = {
        {"undecodable", R"({"a":{"text":"x"}})", ""},
        {"over the read limit", oversized, " (larger than 16 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "pushed-values.json";
        { std::ofstream(file) << c.bytes; }
        // Must exist before the store, which logs from its constructor.
        LogLines log;
        PushedValues store(file, kT0);
        EXPECT_TRUE(store.entries().empty());
        const auto aside = dir.path() / "pushed-values.json.corrupt-20010102T000000Z";
        // The damaged file was moved, not copied, and no new one appears until something is
        // pushed.
        EXPECT_THAT(filesIn(dir.path()), ElementsAre(aside));
        EXPECT_THAT(log.lines, ElementsAre("Pushed values file " + file.string() +
                                           " is unreadable" + c.why + "; moved it to " +
                                           aside.filename().string() + " and started empty"));

        // The next push writes a file of its own beside the one kept.
        EXPECT_EQ(store.set("b", "y", kT0), std::nullopt);
        EXPECT_THAT(filesIn(dir.path()), ElementsAre(file, aside));
        // Compared inside EXPECT_TRUE, so a mismatch does not print more than 16 MiB of text.
        EXPECT_TRUE(readFile(aside) == c.bytes);
    }
}

// kT0 as it is written in set-aside names; the two have to change together.
constexpr std::string_view kT0Stamp = "20010102T000000Z";

// A folder at the set-aside name does not keep an 18 MB file in place to be
// written over, and a second file set aside in the same second gets a name
// of its own.
TEST(PushedValues, SetsAsideUnderAFreeNameAndKeepsEveryFile) {
    TempDir dir;
    const auto file = dir.path() / "pushed-values.json";
    // The folder takes the first name, so the large file goes to number 2 and the damaged one to
    // number 3. Its content shows later that it was left alone.
    std::filesystem::create_directories(asideName(file, kT0Stamp, 1) / "inside");
    const std::string text(1000, 'x');
    std::string large = "{";
    // The length so far serves as part of the entry's name, and as it grows with every round no
    // name repeats. The loop stops past 18,000,000 bytes, above the limit of 16 MiB, which is
    // 16,777,216.
    while (large.size() < 18'000'000)
        large +=
            R"("v)" + std::to_string(large.size()) + R"(":{"text":")" + text + R"(","date":1},)";
    // Turns the comma after the last entry into the closing brace, so size is the one thing wrong
    // with this file.
    large.back() = '}';
    const std::string damaged = R"({"a":{"text":"x"}})";
    LogLines log;
    // The order decides the numbers. The second round overwrites the small file that the first
    // round's push left behind, and uses the same time, so its set-aside name would collide
    // without a number.
    for (const std::string& bytes : {large, damaged}) {
        { std::ofstream(file) << bytes; }
        PushedValues store(file, kT0);
        EXPECT_TRUE(store.entries().empty());
        EXPECT_EQ(store.set("b", "y", kT0), std::nullopt);
    }
    EXPECT_THAT(filesIn(dir.path()),
                ElementsAre(file, asideName(file, kT0Stamp, 1), asideName(file, kT0Stamp, 2),
                            asideName(file, kT0Stamp, 3)));
    EXPECT_TRUE(readFile(asideName(file, kT0Stamp, 2)) == large);
    EXPECT_EQ(readFile(asideName(file, kT0Stamp, 3)), damaged);
    EXPECT_TRUE(std::filesystem::is_directory(asideName(file, kT0Stamp, 1) / "inside"));
    EXPECT_THAT(log.lines,
                ElementsAre("Pushed values file " + file.string() +
                                " is unreadable (larger than 16 MiB); moved it to "
                                "pushed-values.json.corrupt-20010102T000000Z-2 and started empty",
                            "Pushed values file " + file.string() +
                                " is unreadable; moved it to "
                                "pushed-values.json.corrupt-20010102T000000Z-3 and started empty"));
}

// Every push is refused, saying why, and the file stays byte for byte, also
// after a restart that finds it so again.
TEST(PushedValues, AFileThatCannotBeReadOrMovedAsideIsKeptAndNoPushIsSaved) {
    TempDir dir;
    const auto file = dir.path() / "pushed-values.json";
    // A row puts the file in a state where the store can neither use it nor get it out of the way,
    // and holds that state just while the store is made.
    struct Case {
        const char* name;
        std::string bytes;
        // Runs its argument in the case's conditions.
        std::function<void(const std::function<void()>&)> under;
        std::string loaded, kept;  // the line logged at start; why nothing is saved
    };
    const std::string oversized =
        R"({"a":{"text":")" + std::string(PushedValues::kMaxFileBytes, 'x') + R"(","date":1}})";
    // The store gives up after 100 names, the first of which has no number.
    const std::string taken =
        "every name from pushed-values.json.corrupt-20010102T000000Z to "
        "pushed-values.json.corrupt-20010102T000000Z-100 is taken";
    // Permission bits don't hold root back, so its refusal comes as another error than an ordinary
    // user's.
    const std::string locked = std::strerror(::geteuid() == 0 ? EPERM : EACCES);
    // The first row's file is well formed: failing to open it says nothing about its content, so
    // no attempt to move it is logged. The other two are too large or damaged, and there moving
    // fails.
    const Case cases[] = {
        {"unreadable", R"({"a":{"text":"x","date":1}})",
         [](const std::function<void()>& run) {
             // While this lives no file can be opened, which gives the error text expected below.
             NoFreeDescriptors none;
             run();
         },
         "Cannot read " + file.string() +
             ": Too many open files; started empty and left the file as it is",
         "it could not be read (Too many open files)"},
        {"oversized, every set-aside name taken", oversized,
         [&](const std::function<void()>& run) {
             // Gone again when the call returns, so the folder check further down finds just the
             // file itself.
             TakenAsideNames names(file, kT0Stamp);
             run();
         },
         "Pushed values file " + file.string() +
             " is unreadable (larger than 16 MiB) and cannot "
             "be moved aside (" +
             taken + "); started empty and left the file as it is",
         "it could neither be read nor moved aside (" + taken + ")"},
        {"undecodable, in a folder that cannot be changed", R"({"a":{"text":"x"}})",
         [&](const std::function<void()>& run) {
             ASSERT_TRUE(lockFolder(dir.path(), true));
             run();
             // Unlocked at once, so that the push below is refused because of what happened at the
             // start and not because of the folder.
             lockFolder(dir.path(), false);
         },
         "Pushed values file " + file.string() + " is unreadable and cannot be moved aside (" +
             locked + "); started empty and left the file as it is",
         "it could neither be read nor moved aside (" + locked + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(file) << c.bytes; }
        // The second start finds the same bytes, as the first saved nothing, and has to end in the
        // same log line and the same refusal.
        for (int start = 0; start < 2; ++start) {  // and again after a restart
            LogLines log;
            // Declared outside the call so that the store outlives the conditions it was made in.
            std::unique_ptr<PushedValues> store;
            c.under([&] { store = std::make_unique<PushedValues>(file, kT0); });
            int changes = 0;
            Connection counting = store->onChange.connect([&](const std::string&) { ++changes; });
            EXPECT_TRUE(store->entries().empty());
            // By now the file could be read or replaced. The store still refuses, since writing
            // its near-empty set would destroy values it never loaded.
            EXPECT_EQ(store->set("b", "y", kT0), "the value was not saved: Cannot write " +
                                                     file.string() + ": " + c.kept +
                                                     " and is left as it is");
            EXPECT_TRUE(store->entries().empty());
            EXPECT_EQ(changes, 0);
            // One line in all: the refused push is answered to its caller and not logged.
            EXPECT_THAT(log.lines, ElementsAre(c.loaded));
            EXPECT_THAT(filesIn(dir.path()), ElementsAre(file));
            EXPECT_TRUE(readFile(file) == c.bytes);
        }
    }
}

// Without a path, pushes succeed and stay in memory. filePath needs no store and names the default
// place.
TEST(PushedValues, WithoutAFileReadsAndWritesNothing) {
    PushedValues store(std::nullopt, kT0);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(store.set("a", "1", kT0), std::nullopt);
    EXPECT_EQ(store.file(), std::nullopt);
    EXPECT_EQ(PushedValues::filePath().filename(), "pushed-values.json");
}

TEST(PushedValues, AFailedWriteIsAnsweredAndChangesNothing) {
    TempDir dir;
    const auto file = dir.path() / "pushed-values.json";
    PushedValues store(file, kT0);
    int changes = 0;
    Connection counting = store.onChange.connect([&](const std::string&) { ++changes; });
    ASSERT_EQ(store.set("a", "old", kT0), std::nullopt);
    {
        // Eight bytes are too few for even one entry, so a write fails partway, after the file
        // could be opened.
        FileSizeLimit limit(8);  // a full disk
        EXPECT_EQ(store.set("a", "new", kT0 + 1s),
                  "the value was not saved: Cannot write " + file.string() + ": File too large");
        EXPECT_EQ(store.set("b", "new", kT0 + 1s).has_value(), true);
    }
    // Text and date are both the old ones, and the single change counted is the first push.
    EXPECT_EQ(*store.entry("a"), (PushedValues::Entry{"old", kT0}));
    EXPECT_EQ(store.entry("b"), nullptr);
    EXPECT_EQ(changes, 1);
    // A new store reads the old value from disk, so the failed write did not cut the existing file
    // short.
    EXPECT_EQ(PushedValues(file, kT0).entries(), store.entries());

    // A plain file stands where a folder is needed, so the folder can't be created and the first
    // push fails.
    const auto blocker = dir.path() / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    PushedValues blocked(blocker / "pushed-values.json", kT0);
    EXPECT_NE(blocked.set("a", "1", kT0), std::nullopt);
    EXPECT_TRUE(blocked.entries().empty());
}

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a store
// that did so would hang in its constructor.
TEST(PushedValues, AFifoInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
    TempDir dir;
    const auto file = dir.path() / "pushed-values.json";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    LogLines log;
    PushedValues store(file, kT0);  // returns at once
    EXPECT_TRUE(store.entries().empty());
    EXPECT_THAT(log.lines, ElementsAre("Cannot read " + file.string() +
                                       ": it is not a regular file; started empty and left the "
                                       "file as it is"));
    EXPECT_EQ(store.set("a", "1", kT0), "the value was not saved: Cannot write " + file.string() +
                                            ": it could not be read (it is not a regular file) "
                                            "and is left as it is");
    // Renaming a new file into place would have replaced the FIFO without any error, so its kind
    // is checked and not just the answer.
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST(PushedValues, AFileThatCannotBeReachedAtStartIsNotWrittenOverOnceItCanBe) {
    for (const UnreadableAtStart& c : unreadableAtStart()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "Tarn" / "pushed-values.json";
        const std::string bytes = R"({"a":{"text":"x","date":1}})";
        ASSERT_TRUE(files::writeAtomically(file, bytes).ok());
        // Hidden before the store is made and shown again before the push, so the push meets a
        // file that could now be replaced.
        c.hide(file);
        LogLines log;
        PushedValues store(file, kT0);
        EXPECT_TRUE(store.entries().empty());
        c.lift(file);
        EXPECT_EQ(store.set("b", "y", kT0), "the value was not saved: Cannot write " +
                                                file.string() + ": it could not be read (" +
                                                c.reason + ") and is left as it is");
        // The value "a" was never loaded, and a save would have left just "b" in its place.
        EXPECT_EQ(readFile(file), bytes);
    }
}

}  // namespace
}  // namespace tarn
