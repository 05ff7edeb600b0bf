/*
 * Exercises CommandLineToolInstaller on real files in a temporary folder: the status it reports,
 * what install and uninstall change, and what its privileged commands do. The fixture supplies a
 * runnable tool and a link folder that is not made yet. Privileged commands are first asked for,
 * then run without their leading pkexec, so the script's own checks are tested with the rights of
 * the current user. Installers given rootsAlone skip the real question of who may change a folder;
 * those built without it face that question.
 */
#include "cli/command_line_tool_installer.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "base/files.h"
#include "support/locked_folder.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's own environment.
extern char** environ;

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Status = CommandLineToolInstaller::Status;
using InstallError = CommandLineToolInstaller::InstallError;

const Status kNotInstalled{Status::Kind::notInstalled};
const Status kInstalled{Status::Kind::installed};
// With no argument this stands for a file or folder at the link's name; for a foreign link, by
// holds the link's target as written.
Status occupied(std::optional<std::string> by = std::nullopt) {
    return {Status::Kind::occupied, std::move(by)};
}

// The mode is set after writing, so the umask has no say in it and a mode without write permission
// would not block the write.
void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

// A failed read gives an empty string, so callers compare with text that is not empty to tell the
// two apart.
std::string contents(const fs::path& file) {
    auto bytes = files::readRegular(file, size_t{1} << 30);
    return bytes ? bytes.value() : std::string();
}

// Reads the link itself without following it, so dangling links work too. The error code overload
// does not throw for a failed read: a missing name or a plain file gives an empty string.
std::string destination(const fs::path& link) {
    std::error_code error;
    return fs::read_symlink(link, error).string();
}

// Takes any folder for one only root may change, so that the privileged
// commands are made for the test's own folders.
bool rootsAlone(const fs::path&) {
    return true;
}

// A tool in an app folder and a link folder that does not exist yet.
struct ToolLink : ::testing::Test {
    // Members are initialised in the order they are declared, so temp, tool and folder must stay
    // above installer, which is built from them.
    TempDir temp;
    // The space and single quotes in the folder name make every test using this tool cover paths
    // that need care in a shell.
    fs::path tool = temp.path() / "Tarn 'app'" / "tarn";
    fs::path folder = temp.path() / "home" / ".local" / "bin";
    fs::path link = folder / "tarn";
    CommandLineToolInstaller installer{tool, folder, rootsAlone};

    // Only the tool is written. Tests that need the link folder make it themselves or let install
    // do so.
    void SetUp() override { writeFile(tool, "#!/bin/sh\n", fs::perms(0755)); }
};

// One row of the table below: place puts something at the link's name, and status is what must be
// reported before install runs.
struct Occupant {
    const char* name;
    std::function<void(const fs::path& link, const fs::path& tool)> place;
    Status status;
    bool replaced;  // install takes the name over
};

TEST_F(ToolLink, InstallReplacesOnlySymbolicLinks) {
    const Occupant occupants[] = {
        {"nothing", [](auto&, auto&) {}, kNotInstalled, true},
        {"the link itself", [](auto& l, auto& t) { fs::create_symlink(t, l); }, kInstalled, true},
        {"a dangling link to an old copy",
         [](auto& l, auto&) { fs::create_symlink("/opt/Old Tarn/tarn", l); },
         occupied("/opt/Old Tarn/tarn"), true},
        {"a relative link to the same tool",
         [](auto& l, auto&) { fs::create_symlink("../../Tarn 'app'/tarn", l); },
         occupied("../../Tarn 'app'/tarn"), true},
        {"a link to a folder", [](auto& l, auto&) { fs::create_symlink("/tmp", l); },
         occupied("/tmp"), true},
        {"a regular file",
         [](auto& l, auto&) { writeFile(l, "#!/bin/sh\necho mine\n", fs::perms(0755)); },
         occupied(), false},
        {"a folder", [](auto& l, auto&) { fs::create_directories(l / "inside"); }, occupied(),
         false},
    };
    for (const auto& o : occupants) {
        SCOPED_TRACE(o.name);
        // Each row starts from an empty link folder, as the row before has left a link, a file or
        // a filled folder behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
        o.place(link, tool);
        EXPECT_EQ(installer.status(), o.status);

        auto error = installer.install();
        if (o.replaced) {
            // The text after << is evaluated only when the check fails, which is when error holds
            // a value, so the dereference does not touch an empty optional.
            EXPECT_EQ(error, std::nullopt) << error->description();
            EXPECT_EQ(installer.status(), kInstalled);
            EXPECT_EQ(destination(link), tool.string());
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, InstallError::Kind::failed);
            EXPECT_EQ(error->description(),
                      link.string() + " is not a symbolic link, so Tarn left it in place.");
            // A refusal must leave the occupant and its reported status as they were, and must not
            // have put a link in its place.
            EXPECT_EQ(installer.status(), o.status);
            EXPECT_FALSE(fs::is_symlink(link));
        }
    }
    // A refused install leaves the file as it was, byte for byte.
    fs::remove_all(folder);
    writeFile(link, "#!/bin/sh\necho mine\n", fs::perms(0755));
    // install returns an optional error, so true here means that it refused.
    EXPECT_TRUE(installer.install());
    EXPECT_EQ(files::readRegular(link, size_t{1} << 30).value(), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(fs::status(link).permissions(), fs::perms(0755));
}

TEST_F(ToolLink, InstallMakesTheFolderAndStaysInstalledWhenRepeated) {
    EXPECT_EQ(installer.status(), kNotInstalled);
    EXPECT_EQ(installer.install(), std::nullopt);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(installer.status(), kInstalled);
    // A second install meets its own link and must report success, not an occupied name.
    EXPECT_EQ(installer.install(), std::nullopt);
    EXPECT_EQ(installer.status(), kInstalled);
    EXPECT_EQ(destination(link), tool.string());
}

TEST_F(ToolLink, UninstallRemovesOnlyTheInstalledLink) {
    // At this point even the folder is missing, which uninstall must treat as done and not as an
    // error.
    EXPECT_EQ(installer.uninstall(), std::nullopt);  // nothing there
    ASSERT_EQ(installer.install(), std::nullopt);
    EXPECT_EQ(installer.uninstall(), std::nullopt);
    EXPECT_EQ(installer.status(), kNotInstalled);
    EXPECT_TRUE(fs::exists(tool));

    const std::string notOurs = " does not point at this copy of Tarn, so Tarn left it in place.";
    fs::create_symlink("/opt/Other/tarn", link);
    // Unlike install, which replaces any symbolic link, uninstall refuses one that points
    // elsewhere.
    auto error = installer.uninstall();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), link.string() + notOurs);
    EXPECT_EQ(destination(link), "/opt/Other/tarn");

    fs::remove(link);
    writeFile(link, "mine", fs::perms(0644));
    EXPECT_TRUE(installer.uninstall());
    EXPECT_EQ(files::readRegular(link, size_t{1} << 30).value(), "mine");
}

TEST_F(ToolLink, MissingOrUnrunnableToolTouchesNothing) {
    const fs::path folderTool = temp.path() / "folder-tool";
    fs::create_directories(folderTool);
    writeFile(temp.path() / "plain", "data", fs::perms(0644));
    // Four ways to have no usable tool: none given, a missing path, a file without execute
    // permission, and a folder. Folders normally carry execute bits, so the mode alone would not
    // rule out the last.
    const std::optional<fs::path> tools[] = {std::nullopt, temp.path() / "absent",
                                             temp.path() / "plain", folderTool};
    for (const auto& candidate : tools) {
        CommandLineToolInstaller other(candidate, folder);
        auto error = other.install();
        ASSERT_TRUE(error) << candidate.value_or("none");
        EXPECT_EQ(*error, InstallError{InstallError::Kind::toolMissing});
        EXPECT_EQ(error->description(), "This copy of Tarn has no tarn tool inside it.");
        // The tool must be checked before the folder is made, or a failed install would leave an
        // empty folder behind.
        EXPECT_FALSE(fs::exists(folder));
    }
}

// What pkexec would run, run as the current user: its exit status and error output.
struct PrivilegedRun {
    // Stays -1 when the program could not be started, and is also -1 when a signal ended it, so
    // neither looks like a real exit status.
    int status = -1;
    std::string errors;
};
// Needs at least two words: the first, pkexec, is dropped and the next becomes the program.
// posix_spawn does not search PATH, so that word has to be a path.
PrivilegedRun runWithoutPkexec(std::vector<std::string> arguments, const fs::path& errorFile) {
    arguments.erase(arguments.begin());
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which must not change or go away before the
    // spawn. The list ends with a null pointer, as the call requires.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard error, descriptor 2, to the file. O_TRUNC empties it first, so a
    // run never shows messages from the one before.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    // A signal may interrupt the wait before the child has ended; only that case is tried again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(errorFile)};
}

TEST_F(ToolLink, PrivilegedCommandsPassEachPathAsOneArgumentAndKeepTheRules) {
    // Quotes, a backslash, a command substitution, a percent sign and a line feed: each would
    // change the result if the path were pasted into script text or used as a format string.
    const fs::path odd = temp.path() / "Tarn 'a' \"b\" \\c $(x) %s\n" / "tarn";
    writeFile(odd, "#!/bin/sh\n", fs::perms(0755));
    CommandLineToolInstaller oddInstaller(odd, folder, rootsAlone);
    using Commands = std::vector<CommandLineToolInstaller::Command>;
    // ASSERT_EQ in a lambda leaves only the lambda, so a failure here stops the remaining commands
    // but not the test.
    auto run = [&](const Commands& commands) {
        for (const auto& command : commands)
            ASSERT_EQ(runWithoutPkexec(command, temp.path() / "errors").status, 0);
    };
    // Folds both outcomes into one string: "allowed" when commands were made, otherwise the text
    // of the refusal.
    auto refusal = [&](bool install) {
        auto commands = oddInstaller.privilegedCommands(install);
        return commands ? std::string("allowed") : commands.error().description();
    };

    // One run makes the missing folders and the link.
    const Commands makeAndLink = oddInstaller.privilegedCommands(true).value();
    ASSERT_EQ(makeAndLink.size(), 1u);
    EXPECT_EQ(makeAndLink[0][0], "pkexec");
    // With no link to remove the answer is an empty list, not an error, so there is no reason to
    // ask for a password.
    EXPECT_EQ(oddInstaller.privilegedCommands(false).value(), Commands{});
    run(makeAndLink);
    EXPECT_EQ(oddInstaller.status(), kInstalled);
    EXPECT_EQ(destination(link), odd.string());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0755));
    // The commands do not depend on whether the link is there already, so installing again yields
    // the same ones.
    EXPECT_EQ(oddInstaller.privilegedCommands(true).value(), makeAndLink);
    // Asked for while the link is in place, since the list would be empty otherwise. It is kept to
    // be run twice.
    const Commands remove = oddInstaller.privilegedCommands(false).value();
    ASSERT_EQ(remove.size(), 1u);
    run(remove);
    EXPECT_EQ(oddInstaller.status(), kNotInstalled);
    // Gone already: nothing to do is no failure.
    run(remove);

    // Another link is replaced by install but never removed.
    fs::create_symlink("/opt/Old Tarn/tarn", link);
    EXPECT_EQ(oddInstaller.privilegedCommands(true).value(), makeAndLink);
    EXPECT_EQ(refusal(false),
              link.string() + " does not point at this copy of Tarn, so Tarn left it in place.");
    fs::remove(link);

    // Anything but a link stays where it is.
    writeFile(link, "mine", fs::perms(0644));
    EXPECT_EQ(refusal(true), link.string() + " is not a symbolic link, so Tarn left it in place.");
    EXPECT_NE(refusal(false), "allowed");
    fs::remove(link);
    fs::create_directories(link);
    EXPECT_NE(refusal(true), "allowed");
    EXPECT_TRUE(fs::is_directory(link));
    fs::remove(link);

    EXPECT_EQ(
        CommandLineToolInstaller(std::nullopt, folder, rootsAlone).privilegedCommands(true).error(),
        InstallError{InstallError::Kind::toolMissing});

    // Never for a folder of the user's own.
    HomeFolder home(temp.path());
    fs::create_symlink(odd, link);
    // This installer is built without rootsAlone, so the real check applies. Both directions must
    // be refused, although the link in place is the right one and uninstall would otherwise have
    // work to do.
    for (bool install : {true, false})
        EXPECT_EQ(CommandLineToolInstaller(odd, folder).privilegedCommands(install).error(),
                  (InstallError{InstallError::Kind::failed,
                                temp.path().string() +
                                    "/home/.local/bin can be changed without administrator "
                                    "rights, so Tarn did not use them there."}))
            << install;
}

// The commands are made after a check without privilege; whatever takes the
// name before they run is refused by the privileged side itself.
TEST_F(ToolLink, PrivilegedCommandsCheckThePathAgainRightBeforeActing) {
    fs::create_directories(folder);
    // Made while the name is still free, then run after something else has taken it. That gap is
    // what this test is about.
    const auto linking = installer.privilegedCommands(true).value();
    ASSERT_EQ(linking.size(), 1u);
    // The script prints the same sentence as InstallError's description, with a line feed added.
    const std::string notALink =
        link.string() + " is not a symbolic link, so Tarn left it in place.\n";
    const std::string notOurs =
        link.string() + " does not point at this copy of Tarn, so Tarn left it in place.\n";
    const fs::path errors = temp.path() / "errors";

    // A file or a folder put there meanwhile is left as it is.
    writeFile(link, "mine", fs::perms(0644));
    PrivilegedRun refused = runWithoutPkexec(linking[0], errors);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, notALink);
    EXPECT_EQ(contents(link), "mine");
    fs::remove(link);
    // The folder is not empty, so the check on "inside" also shows that its contents were left
    // alone.
    fs::create_directories(link / "inside");
    EXPECT_EQ(runWithoutPkexec(linking[0], errors).errors, notALink);
    EXPECT_TRUE(fs::is_directory(link / "inside"));
    fs::remove_all(link);
    // A link put there meanwhile is replaced, as install would.
    fs::create_symlink("/opt/Old Tarn/tarn", link);
    EXPECT_EQ(runWithoutPkexec(linking[0], errors).status, 0);
    EXPECT_EQ(destination(link), tool.string());

    // The run above has just left the right link, so there is a command to make. It is reused
    // below against other occupants.
    const auto unlinking = installer.privilegedCommands(false).value();
    ASSERT_EQ(unlinking.size(), 1u);
    // Hides the outer Occupant within this test. Here kept tells whether what place made is still
    // there after the refusal.
    struct Occupant {
        const char* name;
        std::function<void()> place;
        std::function<bool()> kept;
    };
    // The line feed row matters because shell command substitution drops trailing line feeds:
    // comparing a target read that way would mistake this link for the tool's own.
    const Occupant occupants[] = {
        {"another link", [&] { fs::create_symlink("/opt/Old Tarn/tarn", link); },
         [&] { return destination(link) == "/opt/Old Tarn/tarn"; }},
        {"a link to this tool with a line feed after it",
         [&] { fs::create_symlink(tool.string() + "\n", link); },
         [&] { return destination(link) == tool.string() + "\n"; }},
        {"a file", [&] { writeFile(link, "mine", fs::perms(0644)); },
         [&] { return contents(link) == "mine"; }},
        {"a folder", [&] { fs::create_directories(link / "inside"); },
         [&] { return fs::is_directory(link / "inside"); }},
    };
    for (const Occupant& occupant : occupants) {
        // Clears the link left by the install above in the first round. Later rounds start clean,
        // because remove_all ends each one and removes a link without following it.
        fs::remove(link);
        occupant.place();
        refused = runWithoutPkexec(unlinking[0], errors);
        EXPECT_EQ(refused.status, 1) << occupant.name;
        EXPECT_EQ(refused.errors, notOurs) << occupant.name;
        EXPECT_TRUE(occupant.kept()) << occupant.name;
        fs::remove_all(link);
    }
    // Nothing there: nothing to do.
    EXPECT_EQ(runWithoutPkexec(unlinking[0], errors).status, 0);
}

TEST(ToolLinkErrors, PermissionErrorsAskForAnAdministrator) {
    // Puts the inner code one level down as the cause. The outer code defaults to 0, so a true
    // answer must then come from the cause.
    auto nested = [](int inner, int outer = 0) {
        return FileOperationError{
            outer, "Cannot make the link",
            std::make_shared<FileOperationError>(FileOperationError{inner, "inner"})};
    };
    // The whole chain of causes counts: the last row passes 0 and 0 before it reaches EACCES, and
    // EPERM is found beneath EIO. A read-only file system is not a matter of rights, so EROFS does
    // not ask for an administrator.
    const std::pair<FileOperationError, bool> cases[] = {
        {{EACCES, "Permission denied"}, true},
        {{EPERM, "Operation not permitted"}, true},
        {{ENOENT, "No such file or directory"}, false},
        {{EROFS, "Read-only file system"}, false},
        {{0, "unknown"}, false},
        {nested(EACCES), true},
        {nested(EPERM, EIO), true},
        {nested(ENOSPC), false},
        {{0, "outer", std::make_shared<FileOperationError>(nested(EACCES))}, true},
    };
    for (const auto& [error, permission] : cases)
        EXPECT_EQ(CommandLineToolInstaller::isPermissionError(error), permission)
            << error.code << " " << error.description;
    EXPECT_EQ(InstallError{InstallError::Kind::needsAdministrator}.description(),
              "The folder can only be changed by an administrator.");
}

TEST_F(ToolLink, APermissionErrorAsksForAnAdministratorOnlyWhereRootAloneMayChangeTheFolder) {
    fs::create_directories(folder);
    ASSERT_TRUE(lockFolder(folder, true));
    // rootsAlone claims the folder for root, so the failed write turns into a request for an
    // administrator.
    EXPECT_EQ(installer.install(), InstallError{InstallError::Kind::needsAdministrator});
    // In a folder of the user's own the error itself is the answer.
    HomeFolder home(temp.path() / "home");
    const auto error = CommandLineToolInstaller(tool, folder).install();
    // Unlocked before the assertions, since a failing ASSERT_TRUE would leave the test with the
    // folder still locked.
    lockFolder(folder, false);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, InstallError::Kind::failed);
    // The expected reason depends on who runs the test: EPERM for root, EACCES for anyone else.
    EXPECT_EQ(error->description(), "Cannot make the link " + link.string() + ": " +
                                        std::strerror(::geteuid() == 0 ? EPERM : EACCES));
}

TEST_F(ToolLink, OnlyFoldersRootAloneMayChangeAreKeptByAnAdministrator) {
    fs::create_directories(temp.path() / "real");
    fs::create_symlink(temp.path() / "real", temp.path() / "via");
    fs::create_directories(temp.path() / "open");
    fs::permissions(temp.path() / "open", fs::perms(0777));
    fs::create_directories(temp.path() / "sticky");
    fs::permissions(temp.path() / "sticky", fs::perms(01777));
    // Gives the temporary folder a known mode that only its owner can write to, so the cases do
    // not hang on how it was created.
    fs::permissions(temp.path(), fs::perms(0755));
    // Folders made here belong to whoever runs the test, so some cases are true only when that is
    // root.
    const bool root = ::geteuid() == 0;
    HomeFolder home(temp.path() / "home");
    // The sticky pair shows the rule: others cannot replace root's "bin" inside such a folder, but
    // they can still add names to the folder itself, so it fails as the final folder and passes as
    // a parent. Relative paths and paths through a link fail for root too.
    const std::pair<fs::path, bool> cases[] = {
        {"/usr/lib/tarn-absent/bin", true},  // root's all the way, the rest made by root
        {"/usr/lib/", true},
        {"usr/lib", false},
        {temp.path() / "real", root},  // the test's own folder
        {temp.path() / "sticky" / "bin", root},
        {temp.path() / "sticky", false},
        {temp.path() / "via" / "bin", false},
        {temp.path() / "via", false},
        {temp.path() / "open" / "bin", false},
        {temp.path() / "home" / ".local" / "bin", false},
        {temp.path() / "home", false},
    };
    // The loop's folder hides the fixture's member of the same name.
    for (const auto& [folder, kept] : cases)
        EXPECT_EQ(CommandLineToolInstaller::keptByAdministrator(folder), kept) << folder;
}

// What root may act through: the privileged run refuses a folder reached
// through a link or one someone else may change, and changes nothing there.
TEST_F(ToolLink, PrivilegedCommandsActOnlyThroughFoldersNoOneElseMayChange) {
    const fs::path real = temp.path() / "real";
    fs::create_directories(real);
    fs::create_symlink(real, temp.path() / "via");
    fs::create_directories(temp.path() / "open");
    fs::permissions(temp.path() / "open", fs::perms(0777));
    fs::create_directories(temp.path() / "sticky");
    fs::permissions(temp.path() / "sticky", fs::perms(01777));
    const fs::path errors = temp.path() / "errors";
    // The last entry reads as "via" once ".." is taken away, so it must be refused like the plain
    // link.
    const fs::path refused[] = {temp.path() / "via" / "bin", temp.path() / "via",
                                temp.path() / "open" / "bin", temp.path() / "sticky",
                                temp.path() / "real" / ".." / "via"};
    for (const fs::path& target : refused) {
        // rootsAlone lets the commands be made for these folders, leaving the refusal to the
        // script.
        CommandLineToolInstaller other(tool, target, rootsAlone);
        for (bool install : {true, false}) {
            // Removal needs an existing folder, so the two "bin" targets are tried for install
            // only.
            if (!install && !fs::is_directory(target)) continue;
            // Without this link privilegedCommands(false) would return an empty list and there
            // would be nothing to run.
            if (!install) fs::create_symlink(tool, target / "tarn");
            const auto commands = other.privilegedCommands(install).value();
            ASSERT_EQ(commands.size(), 1u);
            const PrivilegedRun run = runWithoutPkexec(commands[0], errors);
            EXPECT_EQ(run.status, 1) << target << install;
            EXPECT_EQ(run.errors, target.string() +
                                      " can be changed without administrator rights, so Tarn "
                                      "did not use them there.\n")
                << target << install;
            if (!install) fs::remove(target / "tarn");
        }
        EXPECT_TRUE(fs::is_empty(real)) << target;  // nothing made or removed through the link
        EXPECT_FALSE(fs::exists(temp.path() / "open" / "bin"));
        // symlink_status looks at the link itself, so even a dangling one would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "sticky" / "tarn")));
    }
    // A folder named through a link and "..": the script checks the folder the
    // name reads as, and the link goes there, not where the kernel would
    // resolve the name (the link's target's parent).
    fs::create_directories(temp.path() / "victim" / "deep");
    fs::create_symlink(temp.path() / "victim" / "deep", real / "l");
    // Read as text, "real/l/.." is "real". The kernel would follow "l" to "victim/deep" first and
    // end in "victim". The link must appear in the former.
    CommandLineToolInstaller through(tool, real / "l" / "..", rootsAlone);
    const fs::path victim = temp.path() / "victim" / "tarn";
    EXPECT_EQ(runWithoutPkexec(through.privilegedCommands(true).value()[0], errors).status, 0);
    EXPECT_EQ(destination(real / "tarn"), tool.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    // Puts a matching link in the folder the kernel would reach, so a removal that went there
    // would succeed and be caught by the checks below.
    fs::create_symlink(tool, victim);
    EXPECT_EQ(runWithoutPkexec(through.privilegedCommands(false).value()[0], errors).status, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(real / "tarn")));
    EXPECT_EQ(destination(victim), tool.string());
    fs::remove(victim);
    fs::remove(real / "l");

    // A sticky folder on the way is sound: no one else may replace what root made in it.
    CommandLineToolInstaller inSticky(tool, temp.path() / "sticky" / "bin", rootsAlone);
    // The script makes "bin" itself here, inside a folder that anyone can write to but where only
    // owners may rename or delete entries.
    EXPECT_EQ(runWithoutPkexec(inSticky.privilegedCommands(true).value()[0], errors).status, 0);
    EXPECT_EQ(inSticky.status(), kInstalled);
    EXPECT_EQ(runWithoutPkexec(inSticky.privilegedCommands(false).value()[0], errors).status, 0);
    EXPECT_EQ(inSticky.status(), kNotInstalled);
}

}  // namespace
}  // namespace tarn
