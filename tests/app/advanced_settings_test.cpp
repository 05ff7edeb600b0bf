// The Advanced tab offscreen: the Teams row over a fake backend, the tool
// link with the real installer (privileged runs through a fake runner) and
// the trusted screens of a real store.
#include "app/advanced_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/files.h"
#include "base/settings.h"
#include "media/teams_call.h"
#include "offscreen_app.h"
#include "screens/custom_screen_store.h"
#include "support/fake_process_runner.h"
#include "support/fake_teams_accessibility.h"
#include "support/locked_folder.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders and replaces a file already there. The stream is a temporary that
// closes at the end of its statement, so the bytes are written before the mode is set, and setting
// the mode explicitly makes it independent of the umask.
void advancedWriteFile(const fs::path& path, const std::string& bytes, fs::perms mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

// Holds what the tab borrows, so a test can change the backend, the settings or the folder and
// look at the tab again. A test that needs other approvals or another administrator check must set
// them before open, which passes them on.
class AdvancedSettingsTest : public ::testing::Test {
protected:
    AdvancedSettingsTest() {
        fs::permissions(temp.path(), fs::perms(0755));
        // The tool only has to be there as the target of the link; no test here starts it.
        advancedWriteFile(tool, "#!/bin/sh\n", fs::perms(0755));
        fs::create_directories(folder);
    }
    // The order matters: the tab's widgets must go before the application object, and the folder
    // must be unlocked before TempDir, a member destroyed after this body, clears it away.
    ~AdvancedSettingsTest() override {
        tab.reset();
        lockFolder(folder, false);
        delete qtApp;
    }

    // Makes a new tab over the same store if called again. Passing a tool path that does not
    // exist, or another folder, sets up the failing cases.
    void open(std::optional<fs::path> withTool, fs::path directory) {
        // Made late, so that a test can store approvals first.
        if (!store) {
            trust = std::make_unique<ScreenTrust>(&settings, std::nullopt);
            store = std::make_unique<CustomScreenStore>(
                temp.path() / "Screens", *trust, CustomScreenStore::Services{.scheduler = clock});
        }
        // The installer is built here from administratorOnly, so changing that member later has no
        // effect on a tab already open.
        tab = std::make_unique<AdvancedSettings>(
            call, *store, processes,
            CommandLineToolInstaller(withTool, directory, administratorOnly));
        tab->show();
    }
    void open() { open(tool, folder); }
    std::string text(const QLabel& label) const { return label.text().toStdString(); }
    // A hidden label counts as no failure, whatever text it still holds, so a comparison with an
    // empty string checks what the user would see.
    std::string failure() const {
        return tab->toolFailure().isVisibleTo(tab.get()) ? text(tab->toolFailure()) : "";
    }
    // The titles in the order of the rows, so comparing the list checks the sorting too.
    std::vector<std::string> trustedTitles() const {
        std::vector<std::string> titles;
        for (const auto& row : tab->trustedRows()) titles.push_back(text(*row.title));
        return titles;
    }

    // Declared first, so the application exists before the other members are made.
    QApplication* qtApp = startOffscreenApp();
    ManualScheduler clock;
    ManualExecutor executor;
    std::shared_ptr<FakeTeamsAccessibility> backend = std::make_shared<FakeTeamsAccessibility>();
    TeamsCall call{backend, clock, executor};
    MemorySettings settings;
    TempDir temp;
    std::unique_ptr<ScreenTrust> trust;
    std::unique_ptr<CustomScreenStore> store;
    FakeProcessRunner processes;
    // Quotes and a backslash in the tool's path.
    fs::path tool = temp.path() / "Tarn 'a' \"b\" \\c" / "tarn";
    fs::path folder = temp.path() / "bin";
    fs::path link = folder / "tarn";
    // The real check by default. Tests of the privileged way put kRootsAlone here before they open
    // the tab.
    CommandLineToolInstaller::AdministratorCheck administratorOnly =
        CommandLineToolInstaller::keptByAdministrator;
    std::unique_ptr<AdvancedSettings> tab;
};

// Tells the tab the temporary folder is one only root may change.
const CommandLineToolInstaller::AdministratorCheck kRootsAlone = [](const fs::path&) {
    // The path is ignored, so the installer takes the privileged way although the folder belongs
    // to the user running the test.
    return true;
};

TEST_F(AdvancedSettingsTest, TeamsRowFollowsTheCallAndKeepsWhatTheTrustRequestAnswers) {
    backend->trusted = false;
    open();
    EXPECT_EQ(text(tab->accessibilityDetail()), "For Microsoft Teams calls");
    // A control for leaving is what marks a call as running, and a poll that finds no controls
    // ends it again.
    call.poll({{TeamsCall::Control::leave, ""}});
    EXPECT_EQ(text(tab->accessibilityDetail()), "Teams call in progress");
    call.poll({});
    EXPECT_EQ(text(tab->accessibilityDetail()), "For Microsoft Teams calls");

    EXPECT_TRUE(tab->allowButton().isVisibleTo(tab.get()));
    EXPECT_EQ(tab->allowButton().accessibleName(), "Allow Accessibility…");
    EXPECT_FALSE(tab->allowedLabel().isVisibleTo(tab.get()));
    // The backend still answers no, so the click counts as a request but the button has to stay
    // for another try.
    tab->allowButton().click();
    EXPECT_EQ(backend->trustRequests, 1);
    EXPECT_FALSE(call.isTrusted);
    EXPECT_TRUE(tab->allowButton().isVisibleTo(tab.get()));
    backend->trusted = true;
    // This time the request is granted, and the label must take the button's place in the same tab
    // without it being opened again.
    tab->allowButton().click();
    EXPECT_EQ(backend->trustRequests, 2);
    EXPECT_TRUE(call.isTrusted);
    EXPECT_FALSE(tab->allowButton().isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->allowedLabel().isVisibleTo(tab.get()));
}

TEST_F(AdvancedSettingsTest, InstallsReplacesAndRemovesTheLinkInAFolderTheUserMayChange) {
    open();
    EXPECT_EQ(text(tab->toolStatus()), "Not installed");
    EXPECT_EQ(tab->toolButton().text(), "Install…");
    // Read with its row, as a screen reader may not speak the row's label.
    EXPECT_EQ(tab->toolButton().accessibleName(), "Install tarn command…");
    tab->toolButton().click();
    const std::string installed = "Installed at " + link.string();
    EXPECT_EQ(text(tab->toolStatus()), installed);
    EXPECT_EQ(tab->toolButton().text(), "Remove");
    EXPECT_EQ(tab->toolButton().accessibleName(), "Remove tarn command");
    // The target is compared as a path, so the quotes, spaces and backslash in it must have come
    // through unchanged.
    EXPECT_EQ(fs::read_symlink(link), tool);
    tab->toolButton().click();
    EXPECT_EQ(text(tab->toolStatus()), "Not installed");
    // symlink_status looks at the link itself. A plain exists follows it and would also say no for
    // a link left behind with a missing target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // Someone else's link is replaced.
    fs::create_symlink("/opt/Old Tarn/tarn", link);
    // The link was made behind the tab's back, so the tab has to read the folder again before its
    // button offers to replace it.
    tab->readToolStatus();
    EXPECT_EQ(text(tab->toolStatus()), link.string() + " points to /opt/Old Tarn/tarn");
    EXPECT_EQ(tab->toolButton().text(), "Replace…");
    tab->toolButton().click();
    EXPECT_EQ(text(tab->toolStatus()), installed);
    EXPECT_EQ(failure(), "");
    fs::remove(link);

    // A file of that name is refused and kept.
    advancedWriteFile(link, "mine", fs::perms(0644));
    tab->readToolStatus();
    EXPECT_EQ(text(tab->toolStatus()), link.string() + " is another file");
    EXPECT_EQ(tab->toolButton().text(), "Replace…");
    // The button offers to replace here as well; the refusal comes only on the click, and the file
    // must keep its content.
    tab->toolButton().click();
    EXPECT_EQ(failure(), link.string() + " is not a symbolic link, so Tarn left it in place.");
    EXPECT_EQ(files::readRegular(link, size_t{1} << 30).value(), "mine");
    EXPECT_EQ(text(tab->toolStatus()), link.string() + " is another file");
    // Covers the whole test: in a folder the user may change, neither installing, replacing,
    // removing nor refusing starts a process.
    EXPECT_TRUE(processes.runs.empty());
}

TEST_F(AdvancedSettingsTest, ACopyWithoutTheToolCannotInstall) {
    // The folder itself can be written, so the missing tool is the only reason left for the
    // failure.
    open(temp.path() / "absent" / "tarn", folder);
    tab->toolButton().click();
    EXPECT_EQ(failure(), "This copy of Tarn has no tarn tool inside it.");
    EXPECT_EQ(text(tab->toolStatus()), "Not installed");
    EXPECT_TRUE(processes.runs.empty());
}

TEST_F(AdvancedSettingsTest, AFolderOfTheUsersOwnNeverAsksForRightsAndSaysWhyTheLinkFailed) {
    HomeFolder home(temp.path());
    // Asserted and not just expected, because without the lock the link would be made and the rest
    // of the test would mean nothing.
    ASSERT_TRUE(lockFolder(folder, true));
    open();
    // The locked folder answers root with EPERM and other users with EACCES, so the expected words
    // depend on who runs the test. The text is copied at once, as a later strerror call may reuse
    // its buffer.
    const std::string reason = std::strerror(::geteuid() == 0 ? EPERM : EACCES);
    tab->toolButton().click();
    EXPECT_EQ(failure(), "Cannot make the link " + link.string() + ": " + reason);
    EXPECT_EQ(text(tab->toolStatus()), "Not installed");

    // Opened just long enough to put the link in place. Removing a link needs write access to its
    // folder, so locking it again is what makes the removal fail.
    lockFolder(folder, false);
    fs::create_symlink(tool, link);
    lockFolder(folder, true);
    tab->readToolStatus();
    tab->toolButton().click();
    EXPECT_EQ(failure(), "Cannot remove " + link.string() + ": " + reason);
    EXPECT_EQ(text(tab->toolStatus()), "Installed at " + link.string());
    // Both attempts failed for lack of rights, and still no process was started to gain them.
    EXPECT_TRUE(processes.runs.empty());
}

TEST_F(AdvancedSettingsTest, AFolderOnlyRootMayChangeGoesThroughPkexecWithoutBlocking) {
    ASSERT_TRUE(lockFolder(folder, true));
    // Set before open, which hands the check to the tab's installer.
    administratorOnly = kRootsAlone;
    open();
    // Puts the program and its arguments into one list, the form in which the installer gives its
    // commands, so the two can be compared directly.
    auto argv = [&](size_t run) {
        std::vector<std::string> all{processes.runs.at(run).request.program};
        for (const auto& argument : processes.runs.at(run).request.arguments)
            all.push_back(argument);
        return all;
    };
    // The installer's own commands, each run through pkexec.
    auto commandFor = [&](bool install) {
        return CommandLineToolInstaller(tool, folder, kRootsAlone)
            .privilegedCommands(install)
            .value()
            .back();
    };
    const std::vector<std::string> linkArgv = commandFor(true);
    ASSERT_EQ(linkArgv.at(0), "pkexec");
    // What root would have done by the time pkexec ends.
    auto asRoot = [&](const std::function<void()> change) {
        lockFolder(folder, false);
        change();
        lockFolder(folder, true);
    };

    struct Outcome {
        ProcessResult result;
        std::string failure;
    };
    // How pkexec ends and what the tab then says. A dismissed dialog was the user's own choice and
    // shows nothing, several lines of error output shrink to the first, and a failure without
    // output gets a general sentence.
    const Outcome outcomes[] = {
        {FakeProcessRunner::exited(126), ""},  // dialog dismissed
        {FakeProcessRunner::exited(127, "",
                                   "Error executing command as another user: Not authorized\n\n"
                                   "This incident has been reported.\n"),
         "Error executing command as another user: Not authorized"},
        {FakeProcessRunner::exited(1), "The link could not be made."},
        // What root found at the path just before acting.
        {FakeProcessRunner::exited(
             1, "", link.string() + " is not a symbolic link, so Tarn left it in place.\n"),
         link.string() + " is not a symbolic link, so Tarn left it in place."},
    };
    for (const auto& outcome : outcomes) {
        tab->toolButton().click();
        // The click has returned while the run is still open, which shows that the tab does not
        // wait for it.
        ASSERT_EQ(processes.pendingCount(), 1u);
        EXPECT_EQ(argv(processes.runs.size() - 1), linkArgv);
        // Disabled until the run ends, so a second click cannot start another one beside it.
        EXPECT_FALSE(tab->toolButton().isEnabled());
        // The message of the round before must be gone as soon as a new try starts, not only when
        // it ends.
        EXPECT_EQ(failure(), "");
        processes.finishLast(outcome.result);
        EXPECT_TRUE(tab->toolButton().isEnabled());
        EXPECT_EQ(failure(), outcome.failure) << outcome.result.status();
        // None of these outcomes made a link, so the next round begins from the same state.
        EXPECT_EQ(text(tab->toolStatus()), "Not installed");
    }

    tab->toolButton().click();
    // The link is there before the run is reported as ended, since the tab then reads the folder
    // to learn the new status.
    asRoot([&] { fs::create_symlink(tool, link); });
    processes.finishLast(FakeProcessRunner::exited(0));
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(text(tab->toolStatus()), "Installed at " + link.string());

    const std::vector<std::string> unlinkArgv = commandFor(false);
    ASSERT_EQ(unlinkArgv.at(0), "pkexec");
    tab->toolButton().click();
    EXPECT_EQ(argv(processes.runs.size() - 1), unlinkArgv);
    EXPECT_FALSE(tab->toolButton().isEnabled());
    // The same order for the removal: the link goes first, then the run ends and the tab finds
    // nothing installed.
    asRoot([&] { fs::remove(link); });
    processes.finishLast(FakeProcessRunner::exited(0));
    EXPECT_EQ(text(tab->toolStatus()), "Not installed");
    EXPECT_TRUE(tab->toolButton().isEnabled());

    // A plain file is refused before anything runs.
    asRoot([&] { advancedWriteFile(link, "mine", fs::perms(0644)); });
    tab->readToolStatus();
    // Earlier clicks have already left runs behind, so the test compares the count before and
    // after instead of asking for none.
    const size_t runs = processes.runs.size();
    tab->toolButton().click();
    EXPECT_EQ(processes.runs.size(), runs);
    EXPECT_EQ(failure(), link.string() + " is not a symbolic link, so Tarn left it in place.");
    EXPECT_EQ(files::readRegular(link, size_t{1} << 30).value(), "mine");
    // Clears the path so that the last part starts from a plain install and not from the refused
    // file.
    asRoot([&] { fs::remove(link); });

    // Without pkexec nothing starts.
    processes.missing = {"pkexec"};
    tab->readToolStatus();
    tab->toolButton().click();
    // A program that cannot be started gives the same sentence as one that fails without output,
    // and the button must be usable again although no run ever ended.
    EXPECT_EQ(failure(), "The link could not be made.");
    EXPECT_TRUE(tab->toolButton().isEnabled());
    EXPECT_EQ(processes.runs.size(), runs);
}

TEST_F(AdvancedSettingsTest, AMissingFolderIsMadeByTheOneRunAndClosingTheTabEndsIt) {
    ASSERT_TRUE(lockFolder(folder, true));
    administratorOnly = kRootsAlone;
    // A folder that does not exist yet inside one that is locked, with a space and quotes in its
    // name to try the quoting.
    const fs::path inner = folder / "Tools 'x'";
    open(tool, inner);
    const auto linkCommand =
        CommandLineToolInstaller(tool, inner, kRootsAlone).privilegedCommands(true).value();
    // A single command both makes the folder and sets the link, so the user is asked for rights
    // only once.
    ASSERT_EQ(linkCommand.size(), 1u);
    tab->toolButton().click();
    ASSERT_EQ(processes.runs.size(), 1u);
    // The first entry of the command is the program, which the runner keeps apart, so the
    // comparison starts at the second.
    EXPECT_EQ(processes.runs[0].request.arguments,
              std::vector<std::string>(linkCommand[0].begin() + 1, linkCommand[0].end()));
    EXPECT_FALSE(tab->toolButton().isEnabled());
    // The output starts with an empty line and has spaces around the words. The tab must skip the
    // one and trim the other, leaving "mkdir: cannot create".
    processes.finishLast(FakeProcessRunner::exited(1, "", "\n  mkdir: cannot create  \n"));
    EXPECT_TRUE(tab->toolButton().isEnabled());
    EXPECT_EQ(failure(), "mkdir: cannot create");

    tab->toolButton().click();
    // The run is still open when the tab goes away, so the tab has to cancel it. The runner
    // belongs to the fixture and can be asked afterwards.
    tab.reset();
    EXPECT_TRUE(processes.runs.back().cancelled);
}

TEST_F(AdvancedSettingsTest, TrustedScreensInScalarOrderWithTheirPermissionsAndRevoke) {
    // U+FF5A sorts before U+1F600 by scalar value, after it in UTF-16.
    StoredValue::Dictionary approvals;
    // The keys are screen names without the .json that the rows add, and they go in unsorted.
    for (const char* id : {"b", "a", "B", "\xEF\xBD\x9A", "\xF0\x9F\x98\x80"})
        approvals[id] = std::string(64, '0');
    // Stored before open, which makes the ScreenTrust that reads these settings.
    settings.set(ScreenTrust::storageKey, approvals);
    open();
    // Capital B is 0x42 and small a is 0x61, so B comes first. In UTF-16 the last name would start
    // with the surrogate 0xD83D, below 0xFF5A, and the final two would change places.
    EXPECT_EQ(trustedTitles(),
              (std::vector<std::string>{"B.json", "a.json", "b.json", "\xEF\xBD\x9A.json",
                                        "\xF0\x9F\x98\x80.json"}));
    EXPECT_FALSE(tab->noTrustedScreens().isVisibleTo(tab.get()));
    // None of the approved names has a file yet, so there are no permissions to list and the
    // details stay hidden.
    for (const auto& row : tab->trustedRows()) EXPECT_FALSE(row.details->isVisibleTo(tab.get()));

    // The JSON of one button that opens the given address; the index only makes its label differ,
    // as in B1 and B2.
    auto button = [](int index, const std::string& url) {
        return R"({"type": "button", "x": 0, "y": 100, "w": 100, "h": 60, "label": "B)" +
               std::to_string(index) + R"(", "action": {"kind": "openURL", "url": ")" + url +
               R"("}})";
    };
    // One shell source and one button, so that the details have two different kinds of permission
    // to show.
    advancedWriteFile(store->folder() / "a.json",
                      R"({"title": "A", "sources": {"top": {"shell": "top -l 1", "every": 60}},
                          "widgets": [{"type": "text", "x": 0, "y": 40, "text": "{{top}}"},)" +
                          button(0, "https://example.com") + "]}",
                      fs::perms(0644));
    std::string five;
    // The comma goes before each button but the first, which keeps the joined list valid JSON.
    for (int i = 1; i <= 5; ++i)
        five += (i > 1 ? "," : "") + button(i, "https://e" + std::to_string(i) + ".com");
    advancedWriteFile(store->folder() / "b.json", R"({"title": "B", "widgets": [)" + five + "]}",
                      fs::perms(0644));
    // Reading the folder finds only two files, and the three approvals without one drop out of the
    // list.
    store->reload();
    ASSERT_EQ(trustedTitles(), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(tab->trustedRows()[0].revoke->accessibleName(), "Revoke a.json");
    EXPECT_EQ(tab->trustedRows()[1].revoke->accessibleName(), "Revoke b.json");
    EXPECT_EQ(text(*tab->trustedRows()[0].details), "top -l 1\nOpens https://example.com");
    // The file has five buttons with five addresses, but only the first four are listed.
    EXPECT_EQ(text(*tab->trustedRows()[1].details),
              "Opens https://e1.com\nOpens https://e2.com\nOpens https://e3.com\n"
              "Opens https://e4.com");

    // Revoking takes away the row and the stored approval together, and the other screen's
    // approval must stay.
    tab->trustedRows()[0].revoke->click();
    EXPECT_EQ(trustedTitles(), (std::vector<std::string>{"b.json"}));
    const auto stored = settings.dictionary(ScreenTrust::storageKey).value.value();
    // Of the five approvals put in at the start only one is left: one was revoked and three had no
    // file.
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.contains("b"));
    // The rows are fetched again after the first click, so index 0 is now b.json.
    tab->trustedRows()[0].revoke->click();
    EXPECT_TRUE(tab->trustedRows().empty());
    EXPECT_TRUE(tab->noTrustedScreens().isVisibleTo(tab.get()));
    EXPECT_EQ(text(tab->noTrustedScreens()), "No screen file has been allowed to do anything.");
    // No event loop runs in the test, so objects waiting for deferred deletion are deleted here,
    // while the tab and the application still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tarn
