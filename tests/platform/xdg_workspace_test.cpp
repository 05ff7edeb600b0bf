/*
 * Checks how desktop entries are parsed, found and started. Text goes through DesktopEntry, which
 * yields the fields and the command line; XdgWorkspace searches the data folders for an id and
 * hands the finished command to a process runner. The runner is a fake that records each launch
 * and lets the test decide how a process ends, so no program is started. The workspace tests write
 * their entries below a temporary folder.
 */
#include "platform/linux/xdg_workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "support/fake_process_runner.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

TEST(DesktopEntry, ReadsTheEntryGroupOnly) {
    // The later group has its own Name and Exec, which must not replace those of the entry, and
    // neither must the German name. In the file the path holds a backslash and an s, the escape
    // for a space.
    auto entry = DesktopEntry::parse(
        "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
        "Exec=gedit %U\nIcon=gedit\nPath=/srv/work\\sfolder\nTerminal=true\n"
        "[Desktop Action new]\nName=New Window\nExec=gedit --new-window\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->exec, "gedit %U");
    EXPECT_EQ(entry->path, "/srv/work folder");
    EXPECT_TRUE(entry->terminal);
    EXPECT_FALSE(entry->hidden);
    // Without the entry group there is nothing to return, even if another group has a command.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nExec=x\n"));
}

TEST(DesktopEntry, CommandLineUndoesQuotingAndFillsFieldCodes) {
    struct Case {
        std::string exec;
        std::vector<std::string> arguments;
    };
    // No files are passed, so a lone %U or %u vanishes, while %f inside a word leaves the rest of
    // it: --file=. %i grows into two arguments, --icon and the icon's name; %c gives the name, %k
    // the entry's path and %% a single percent sign.
    const Case cases[] = {
        {"gedit %U", {"gedit"}},
        {"  firefox   --new-window  %u ", {"firefox", "--new-window"}},
        {R"("/opt/My App/run" --name "a \"quoted\" \$word" "back\\slash")",
         {"/opt/My App/run", "--name", "a \"quoted\" $word", "back\\slash"}},
        {"app %i --title=%c --entry %k 100%%",
         {"app", "--icon", "notes", "--title=Notes", "--entry", "/apps/notes.desktop", "100%"}},
        {"app --file=%f", {"app", "--file="}},
    };
    for (const auto& c : cases) {
        DesktopEntry entry{.name = "Notes", .exec = c.exec, .icon = "notes"};
        auto line = entry.commandLine("/apps/notes.desktop");
        ASSERT_TRUE(line.ok()) << c.exec;
        EXPECT_EQ(line.value(), c.arguments) << c.exec;
    }
    // In turn: a quote left open, no command, a command with nothing left once its field code is
    // dropped, and an unknown field code.
    for (const char* bad : {"app \"open", "", "  %U", "app %z"}) {
        DesktopEntry entry{.exec = bad};
        EXPECT_FALSE(entry.commandLine("/x").ok()) << bad;
    }
}

class XdgWorkspaceTest : public ::testing::Test {
protected:
    // Sets the search order home, local, system. The workspace member is already built when this
    // body runs, so these tests depend on the variables being read at lookup and not when the
    // workspace is created.
    XdgWorkspaceTest() {
        ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS",
                 ((dir.path() / "local").string() + ":" + (dir.path() / "system").string()).c_str(),
                 1);
    }
    // Returns the full path as text, the form in which applicationLocation reports it and
    // openApplication takes it.
    std::string write(const std::string& relative, const std::string& text) {
        auto path = dir.path() / relative;
        EXPECT_TRUE(files::writeAtomically(path, text).ok());
        return path.string();
    }

    TempDir dir;
    // Declared before the workspace, which is built from it.
    FakeProcessRunner processes;
    XdgWorkspace workspace{processes};
};

TEST_F(XdgWorkspaceTest, FindsApplicationsByDesktopIdInSearchOrder) {
    const std::string app = "[Desktop Entry]\nType=Application\nExec=notes\n";
    auto user = write("home/applications/org.example.Notes.desktop", app);
    write("system/applications/org.example.Notes.desktop", app);
    auto system = write("system/applications/org.example.Paint.desktop", app);
    // A subfolder becomes part of the id, joined by a dash: kde/org.example.Draw is found as
    // kde-org.example.Draw.
    auto nested = write("system/applications/kde/org.example.Draw.desktop", app);
    // The hidden entry in local comes before the usable one in system and masks it, so the search
    // must stop at the first file with that id.
    write("local/applications/org.example.Gone.desktop", app + "Hidden=true\n");
    write("system/applications/org.example.Gone.desktop", app);
    write("system/applications/org.example.Link.desktop", "[Desktop Entry]\nType=Link\n");
    // TryExec names a program that does not exist, which makes the application count as not
    // installed.
    write("system/applications/org.example.Absent.desktop", app + "TryExec=/nonexistent/x\n");

    EXPECT_EQ(workspace.applicationLocation("org.example.Notes"), user);
    EXPECT_EQ(workspace.applicationLocation("org.example.Paint.desktop"), system);
    EXPECT_EQ(workspace.applicationLocation("kde-org.example.Draw"), nested);
    // Besides the entries that do not qualify, the list holds an unknown id, an empty one, a bare
    // suffix and one that tries to climb out of the folder to an entry that does exist.
    for (const char* missing :
         {"org.example.Gone", "org.example.Link", "org.example.Absent", "org.example.Other", "",
          "../system/applications/org.example.Paint", ".desktop"})
        EXPECT_EQ(workspace.applicationLocation(missing), std::nullopt) << missing;
}

TEST_F(XdgWorkspaceTest, StartsTheEntrysCommandWithoutWaiting) {
    auto plain = write("a.desktop",
                       "[Desktop Entry]\nType=Application\nName=Notes\n"
                       "Exec=\"/opt/notes/bin/notes app\" --title %c %U\nPath=/srv\n");
    EXPECT_EQ(workspace.openApplication(plain), std::nullopt);
    ASSERT_EQ(processes.launched.size(), 1u);
    const ProcessRequest& request = processes.launched[0].request;
    // The quotes keep the space inside the program's path. %c becomes Notes, and %U disappears
    // because no address is passed.
    EXPECT_EQ(request.program, "/opt/notes/bin/notes app");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"--title", "Notes"}));
    EXPECT_EQ(request.workingDirectory, "/srv");

    // The entry's command becomes the argument of a terminal emulator. The missing Type line does
    // not stop it from being opened by path.
    auto terminal = write("t.desktop", "[Desktop Entry]\nExec=htop\nTerminal=true\n");
    EXPECT_EQ(workspace.openApplication(terminal), std::nullopt);
    EXPECT_EQ(processes.launched[1].request.program, "x-terminal-emulator");
    EXPECT_EQ(processes.launched[1].request.arguments, (std::vector<std::string>{"-e", "htop"}));

    // The fake now fails to start this program, and the system's text comes back as the result.
    processes.missing.insert("missing-program");
    auto missing = write("m.desktop", "[Desktop Entry]\nExec=missing-program\n");
    EXPECT_EQ(workspace.openApplication(missing), "No such file or directory");
    auto broken = write("b.desktop", "[Desktop Entry]\nExec=\"unclosed\n");
    // A command that cannot be parsed is reported in words of its own and never reaches the
    // runner.
    EXPECT_EQ(workspace.openApplication(broken), "its command has an unclosed quote");
}

TEST_F(XdgWorkspaceTest, OpensURLsThroughTheDesktopsOpener) {
    std::vector<bool> answers;
    workspace.openURL("https://example.com/?q=a b", [&](bool ok) { answers.push_back(ok); });
    workspace.openURL("nobody:x", [&](bool ok) { answers.push_back(ok); });
    ASSERT_EQ(processes.launched.size(), 2u);
    EXPECT_EQ(processes.launched[0].request.program, "xdg-open");
    // The address is passed as one argument, unchanged, even with a space in it.
    EXPECT_EQ(processes.launched[0].request.arguments,
              std::vector<std::string>{"https://example.com/?q=a b"});
    // The answer waits for the opener to end: exit code 0 gives true, 4 gives false.
    processes.launched[0].ended(FakeProcessRunner::exited(0));
    processes.launched[1].ended(FakeProcessRunner::exited(4));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    processes.missing.insert("xdg-open");
    workspace.openURL("https://example.com", [&](bool ok) { answers.push_back(ok); });
    // When the opener cannot be started, no process will ever end, so the answer false has to come
    // during the call itself.
    EXPECT_EQ(answers.back(), false);
}

}  // namespace
}  // namespace tarn
