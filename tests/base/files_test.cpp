/*
 * Exercises the file helpers on a real file system: atomic writes, replacing contents through
 * links, setting a file aside under a free name, and reading. Each test works in its own temporary
 * folder and checks both the result and what is left there, so stray temporary files and half-done
 * changes show up. Small guards change process-wide state, such as the umask or the answer of
 * renameat2, and put it back when their scope ends. The moving-aside tests run twice, with and
 * without RENAME_NOREPLACE, because the outcome has to be the same on file systems that lack it.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "support/aside_names.h"
#include "support/locked_folder.h"
#include "support/temp_dir.h"

// Set: renameat2 answers RENAME_NOREPLACE as a file system without it
// does (NFS), with EINVAL.
static bool noReplaceUnsupported = false;

// Takes the place of the C library's for the code under test in this program.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    // Only calls that ask for RENAME_NOREPLACE are refused; a plain rename still works, as it
    // would on such a file system.
    if (noReplaceUnsupported && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    // The kernel is called directly, because calling renameat2 by name would come straight back
    // here. syscall sets errno on failure, so callers see the usual contract.
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

namespace tarn {
namespace {

// While it lives, RENAME_NOREPLACE is refused as on NFS, when asked.
class NoReplaceRename {
public:
    explicit NoReplaceRename(bool unsupported) { noReplaceUnsupported = unsupported; }
    // This clears the flag instead of restoring an earlier value, so two of these must not be
    // nested.
    ~NoReplaceRename() { noReplaceUnsupported = false; }
    // A copy would clear the flag on its own destruction, while the first object still relies on
    // it.
    NoReplaceRename(const NoReplaceRename&) = delete;
    NoReplaceRename& operator=(const NoReplaceRename&) = delete;
};

constexpr bool kWithAndWithoutNoReplace[] = {false, true};

TEST(Files, WritesAtomicallyAndReadsBack) {
    TempDir dir;
    const auto path = dir.path() / "sub" / "a.json";
    // The "sub" folder does not exist yet, so this write also shows that the parent is made.
    ASSERT_TRUE(files::writeAtomically(path, "first", 0600).ok());
    ASSERT_TRUE(files::writeAtomically(path, "second").ok());
    auto text = files::readRegular(path, size_t{1} << 30);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "second");
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(Files, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto path = dir.path() / "a.json";
    // Written before the limit applies, since even these four bytes would exceed it.
    ASSERT_TRUE(files::writeAtomically(path, "kept").ok());
    {
        FileSizeLimit limit(2);  // the disk "fills up" after two bytes
        auto result = files::writeAtomically(path, "this does not fit");
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().description().find("Cannot write"), std::string::npos);
    }
    EXPECT_EQ(*files::readRegular(path, size_t{1} << 30), "kept");
    // The partly written temporary file has to be removed on failure too, leaving a.json as the
    // one entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Returns the permission bits without the file type, or 0 if stat fails. stat follows links, so
// for a link this is the mode of its target.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask while it lives.
class Umask {
public:
    // umask() sets the new mask and returns the old one, so a single call both applies and saves.
    // The mask belongs to the whole process, hence the guard.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

TEST(Files, NewFilesStayWithinTheUmaskAndReplacedOnesKeepTheirMode) {
    TempDir dir;
    const auto path = dir.path() / "a.json";
    struct Case {
        mode_t umask;
        unsigned asked, expected;
    };
    // A new file gets the asked mode without the bits in the umask: 0666 under 027 gives 0640, and
    // 0644 under 077 gives 0600. The mask only takes bits away, so 0600 under 022 stays 0600.
    for (const Case& c : {Case{077, 0644, 0600}, Case{022, 0644, 0644}, Case{027, 0666, 0640},
                          Case{022, 0600, 0600}}) {
        Umask mask(c.umask);
        // The file has to be gone first, or the mode of the existing one could hide what a new one
        // gets. The same goes for the second removal below.
        std::filesystem::remove(path);
        ASSERT_TRUE(files::writeAtomically(path, "new", c.asked).ok());
        EXPECT_EQ(modeOf(path), c.expected) << std::oct << c.umask << " " << c.asked;
        std::filesystem::remove(path);
        ASSERT_TRUE(files::replaceContents(path, "new", c.asked).ok());
        EXPECT_EQ(modeOf(path), c.expected) << std::oct << c.umask << " " << c.asked;
    }
    // The user's own choice for an existing file stays, whatever the umask.
    Umask mask(077);
    // 0664 is wider than both the umask and the 0600 asked for next, so it can only survive if the
    // existing mode is kept. Setting it explicitly is not subject to the umask.
    std::filesystem::permissions(path, std::filesystem::perms(0664));
    ASSERT_TRUE(files::replaceContents(path, "again", 0600).ok());
    EXPECT_EQ(modeOf(path), 0664u);
    EXPECT_EQ(*files::readRegular(path, size_t{1} << 30), "again");
}

TEST(Files, ReplacingWritesThroughLinksAndLeavesWhatIsNoWritableFile) {
    TempDir dir;
    const auto kept = dir.path() / "dotfiles" / "settings.json";
    std::filesystem::create_directories(kept.parent_path());
    const auto path = dir.path() / "settings.json";
    // place() builds the starting state, error is the exact text expected, and holds() checks the
    // disk afterwards. The lambdas capture the paths by reference and run inside the loop, not
    // when the table is built.
    struct Case {
        const char* name;
        std::function<void()> place;
        std::string error;  // none: written
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"a link to a file kept elsewhere",
         [&] {
             // The unnamed stream closes at the end of the statement, so the bytes are in the file
             // before its mode changes.
             std::ofstream(kept) << "old";
             std::filesystem::permissions(kept, std::filesystem::perms(0640));
             std::filesystem::create_symlink(kept, path);
         },
         "",
         [&] {
             // Renaming a new file over the path would turn the link into a regular file; the link
             // has to stay and the new text has to land in its target, with the target's mode.
             return std::filesystem::is_symlink(path) &&
                    *files::readRegular(kept, size_t{1} << 30) == "new" && modeOf(kept) == 0640;
         }},
        {"a relative link to a link",
         [&] {
             std::ofstream(kept) << "old";
             // A relative target counts from the folder that holds the link, so settings.json
             // leads to middle and from there to dotfiles/settings.json.
             std::filesystem::create_symlink("dotfiles/settings.json", dir.path() / "middle");
             std::filesystem::create_symlink("middle", path);
         },
         "",
         [&] {
             return std::filesystem::is_symlink(path) &&
                    *files::readRegular(kept, size_t{1} << 30) == "new";
         }},
        {"a read-only file",
         [&] {
             // A rename needs write permission on the folder, not on the file, and would replace a
             // read-only file without complaint. The refusal therefore has to come from looking at
             // the file's mode.
             std::ofstream(path) << "old";
             std::filesystem::permissions(path, std::filesystem::perms(0444));
         },
         "Cannot write " + path.string() + ": the file is read-only",
         [&] {
             return *files::readRegular(path, size_t{1} << 30) == "old" && modeOf(path) == 0444;
         }},
        {"a link to a read-only file",
         [&] {
             std::ofstream(kept) << "old";
             std::filesystem::permissions(kept, std::filesystem::perms(0400));
             // The error names the link the caller passed, not the read-only file behind it.
             std::filesystem::create_symlink(kept, path);
         },
         "Cannot write " + path.string() + ": the file is read-only",
         [&] { return *files::readRegular(kept, size_t{1} << 30) == "old"; }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "Cannot write " + path.string() + ": it is not a regular file",
         [&] { return std::filesystem::is_fifo(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing. remove() deletes a link itself, not its target, and
        // accepts a path that does not exist.
        std::filesystem::remove(path);
        std::filesystem::remove(dir.path() / "middle");
        std::filesystem::remove(kept);
        c.place();
        auto written = files::replaceContents(path, "new");
        // Success is mapped to an empty string, so one comparison covers written and refused cases
        // alike.
        EXPECT_EQ(written.ok() ? "" : written.error().description(), c.error);
        EXPECT_TRUE(c.holds());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        for (const auto& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

// 1,800,000,000 seconds are 20,833 days and 8 hours after the epoch, which is 08:00:00 UTC on 15
// January 2027, the stamp below.
const auto kAsideTime = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

constexpr std::string_view kAsideStamp = "20270115T080000Z";

// A folder with something in it and links, dangling or not, hold the first
// names: each stays as it was.
TEST(Files, MovingAsideTakesAFreeNameAndReplacesNothing) {
    for (bool nfs : kWithAndWithoutNoReplace) {
        SCOPED_TRACE(nfs ? "without RENAME_NOREPLACE" : "with RENAME_NOREPLACE");
        NoReplaceRename renames(nfs);
        TempDir dir;
        const auto path = dir.path() / "a.json";
        const auto elsewhere = dir.path() / "elsewhere";
        // The second name links to this file, so its text would change if the move wrote through
        // the link.
        std::ofstream(elsewhere) << "not to be replaced";
        std::filesystem::create_directories(asideName(path, kAsideStamp, 1) / "inside");
        std::filesystem::create_symlink(elsewhere, asideName(path, kAsideStamp, 2));
        // A check that follows links would call this name free, because the target does not exist.
        // The link itself already takes it.
        std::filesystem::create_symlink(dir.path() / "missing", asideName(path, kAsideStamp, 3));

        std::ofstream(path) << "first";
        const auto first = files::moveAside(path, kAsideTime);
        ASSERT_TRUE(first.ok()) << first.error().description();
        // Names 1 to 3 are taken by the folder and the two links, so the first free one is number
        // 4.
        EXPECT_EQ(*first, asideName(path, kAsideStamp, 4));
        // A second file set aside in the same second keeps a name of its own.
        std::ofstream(path) << "second";
        const auto second = files::moveAside(path, kAsideTime);
        ASSERT_TRUE(second.ok()) << second.error().description();
        EXPECT_EQ(*second, asideName(path, kAsideStamp, 5));

        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(fileBytes(asideName(path, kAsideStamp, 4)), "first");
        EXPECT_EQ(fileBytes(asideName(path, kAsideStamp, 5)), "second");
        EXPECT_TRUE(std::filesystem::is_directory(asideName(path, kAsideStamp, 1) / "inside"));
        EXPECT_EQ(std::filesystem::read_symlink(asideName(path, kAsideStamp, 2)), elsewhere);
        EXPECT_EQ(fileBytes(elsewhere), "not to be replaced");
        EXPECT_EQ(std::filesystem::read_symlink(asideName(path, kAsideStamp, 3)),
                  dir.path() / "missing");
    }
}

TEST(Files, AFileThatCannotBeMovedAsideStaysAndSaysWhy) {
    TempDir dir;
    const auto path = dir.path() / "a.json";
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> place;  // held while it is moved
        std::string reason;
    };
    const Case cases[] = {
        {"every name taken", [&] { return std::make_shared<TakenAsideNames>(path, kAsideStamp); },
         "every name from a.json.corrupt-20270115T080000Z to a.json.corrupt-20270115T080000Z-100 "
         "is taken"},
        {"a folder that cannot be changed",
         [&] {
             // The expected reason depends on who runs the test: EPERM for root, EACCES for other
             // users.
             EXPECT_TRUE(lockFolder(dir.path(), true));
             // A shared_ptr runs its deleter even when it holds a null pointer, so this serves
             // purely as a guard that unlocks the folder once the last owner lets go.
             return std::shared_ptr<void>(nullptr, [&](void*) { lockFolder(dir.path(), false); });
         },
         std::strerror(::geteuid() == 0 ? EPERM : EACCES)},
    };
    for (const Case& c : cases)
        for (bool nfs : kWithAndWithoutNoReplace) {
            SCOPED_TRACE(std::string(c.name) + (nfs ? ", without RENAME_NOREPLACE" : ""));
            NoReplaceRename renames(nfs);
            // The file is written before place() runs, since a locked folder would not accept a
            // new one.
            std::ofstream(path) << "kept";
            // Running this in a lambda releases the obstacle as soon as the move has returned. The
            // checks below then see a folder that holds just a.json, and can count on exactly one
            // entry.
            const auto moved = [&] {
                const auto placed = c.place();
                return files::moveAside(path, kAsideTime);
            }();
            ASSERT_FALSE(moved.ok()) << *moved;
            EXPECT_EQ(moved.error().description(),
                      "Cannot move " + path.string() + " aside: " + c.reason);
            // reason() is the bare cause, without the "Cannot move ... aside" text around it.
            EXPECT_EQ(moved.error().reason(), c.reason);
            EXPECT_EQ(fileBytes(path), "kept");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        }
}

// A link whose target is gone is the user's pointer to where the file goes:
// the file is made there, but no folder is made on the way.
TEST(Files, ADanglingLinkIsWrittenThroughOnlyIntoAFolderThatExists) {
    TempDir dir;
    const auto path = dir.path() / "settings.json";
    // Two folder levels are missing, so making folders along the way would leave "gone" behind.
    const auto missing = dir.path() / "gone" / "deeper" / "settings.json";
    std::filesystem::create_symlink(missing, path);
    auto written = files::replaceContents(path, "new");
    ASSERT_FALSE(written.ok());
    // Here the error names the link's target, the place where the write actually failed.
    EXPECT_EQ(written.error().description(),
              "Cannot write " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
    EXPECT_EQ(std::filesystem::read_symlink(path), missing);

    // Once the folder exists, the same call succeeds through the same link.
    std::filesystem::create_directories(missing.parent_path());
    ASSERT_TRUE(files::replaceContents(path, "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(fileBytes(missing), "new");
    // The path's own folder is still made for a first file.
    ASSERT_TRUE(files::replaceContents(dir.path() / "new" / "a.json", "first").ok());
    EXPECT_EQ(fileBytes(dir.path() / "new" / "a.json"), "first");
}

TEST(Files, ReadingAMissingFileFails) {
    TempDir dir;
    auto result = files::readRegular(dir.path() / "missing", size_t{1} << 30);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().description().find("Cannot read"), std::string::npos);
    EXPECT_FALSE(files::readRegular(dir.path(), size_t{1} << 30).ok()) << "a folder is no file";
}

}  // namespace
}  // namespace tarn
