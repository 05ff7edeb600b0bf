/*
 * Checks how desktop actions turn into requests to the system and how each outcome comes back as
 * an optional sentence, where no value means success. The fakes record every request made through
 * them and hold its completion until the test finishes it, so a test can look at the state both
 * before and after the end of a run. The shortcuts catalog is tested on top of the same runner and
 * process fake, because it gets its list by running a program through the runner. Several tests
 * destroy the runner or the catalog while work is still pending, to show that late completions
 * reach no one.
 */
#include "macros/desktop_action_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "macros/shortcuts_catalog.h"
#include "support/fake_process_runner.h"
#include "support/fake_screenshot_tool.h"
#include "support/fake_workspace.h"
#include "support/manual_scheduler.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// File names are dated in the user's time zone; pin it before anything reads it.
const bool kUtc = (::setenv("TZ", "UTC", 1), true);

using Failure = std::optional<std::string>;

class DesktopActionRunnerTest : public ::testing::Test {
protected:
    // Expected paths start from this HOME. The body runs after the members are built, so in the
    // first test of a process the runner already exists when the variable changes.
    DesktopActionRunnerTest() { ::setenv("HOME", "/home/ada", 1); }

    // Returns what the callback has reported by the time the call comes back. "not called" tells a
    // capture still under way from a success, which is an empty value. The callback writes to a
    // local variable, so a test that finishes the capture later has to call the runner directly
    // and keep its own variable.
    Failure screenshot(ScreenshotOptions options, std::optional<std::string> folder = {}) {
        Failure failure = "not called";
        runner.screenshot(options, std::move(folder), [&](Failure f) { failure = f; });
        return failure;
    }

    FakeProcessRunner processes;
    FakeWorkspace workspace;
    FakeScreenshotTool tool;
    ManualScheduler clock;  // wall clock at 2027-01-15 08:00:00 UTC
    // Declared last because it is built from the four fakes above. Members are destroyed in
    // reverse order, so the runner goes while the fakes still exist.
    DesktopActionRunner runner{processes, workspace, tool, clock};
};

// Opening an app reports its result directly, without a callback. The message for a missing app
// uses its name, or its identifier when the name is empty.
TEST_F(DesktopActionRunnerTest, OpensInstalledAppsAndNamesMissingOnes) {
    workspace.installed["org.example.Notes"] = "/usr/share/applications/org.example.Notes.desktop";
    EXPECT_EQ(runner.openApp({"org.example.Notes", "Notes"}), std::nullopt);
    EXPECT_EQ(workspace.opened,
              std::vector<std::string>{"/usr/share/applications/org.example.Notes.desktop"});

    EXPECT_EQ(runner.openApp({"org.example.Paint", "Paint"}), "Paint is not installed");
    EXPECT_EQ(runner.openApp({"org.example.Paint", ""}), "org.example.Paint is not installed");
    // The count is still 1 from the first launch, so the two missing apps were never passed to the
    // workspace.
    EXPECT_EQ(workspace.opened.size(), 1u);

    // The app is installed this time but its launch fails, so the sentence joins its name with the
    // system's own text.
    workspace.launchFailure = "No such file or directory";
    EXPECT_EQ(runner.openApp({"org.example.Notes", "Notes"}),
              "Could not launch Notes: No such file or directory");
}

TEST_F(DesktopActionRunnerTest, OpensURLsThatHaveASchemeAndReportsOnesNothingTakes) {
    struct Case {
        std::string text;
        Failure immediate;
    };
    // A value in immediate means the callback must run within the call and nothing may reach the
    // workspace. No value means the URL is handed over unchanged and the callback waits.
    const Case cases[] = {
        {"", "Not a valid URL: "},
        {"example.com", "Not a valid URL: example.com"},
        {"two words://x", "Not a valid URL: two words://x"},
        {"https://example.com/a?b=1", std::nullopt},
        {"zzz-nobody:thing", std::nullopt},
    };
    for (const auto& c : cases) {
        // Drops the previous case's request, so the size check below counts this case alone.
        workspace.urls.clear();
        bool called = false;
        Failure failure;
        runner.openURL(c.text, [&](Failure f) {
            called = true;
            failure = f;
        });
        if (c.immediate) {
            EXPECT_TRUE(called) << c.text;
            EXPECT_EQ(failure, c.immediate);
            EXPECT_TRUE(workspace.urls.empty()) << c.text;
        } else {
            ASSERT_EQ(workspace.urls.size(), 1u) << c.text;
            EXPECT_EQ(workspace.urls[0].url, c.text);
            EXPECT_FALSE(called) << c.text;
        }
    }

    Failure failure = "not called";
    runner.openURL("https://example.com", [&](Failure f) { failure = f; });
    // Takes the newest request on purpose: the loop's last one is still in the list, and its
    // callback refers to variables that no longer exist.
    workspace.urls.back().done(true);
    EXPECT_EQ(failure, std::nullopt);
    runner.openURL("zzz-nobody:thing", [&](Failure f) { failure = f; });
    workspace.urls.back().done(false);
    EXPECT_EQ(failure, "Nothing could open zzz-nobody:thing");
}

// The name is a single argument with its spaces and quotes untouched, so nothing has to be
// escaped. Without a time limit in the call, the request carries none.
TEST_F(DesktopActionRunnerTest, RunsShortcutsWithTheNameAsOneArgument) {
    runner.runShortcuts({"run", "Send \"Hello\" to Mum"}, [](auto) {});
    ASSERT_EQ(processes.runs.size(), 1u);
    const ProcessRequest& request = processes.runs[0].request;
    EXPECT_EQ(request.program, "/usr/bin/shortcuts");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"run", "Send \"Hello\" to Mum"}));
    EXPECT_FALSE(request.timeout);
}

// A program that ends with status 0 succeeds even if it printed a warning. Otherwise the trimmed
// error text is the message, and when that is blank the status is reported, with the signal number
// in its place for a killed program (SIGKILL is 9). Passing the time limit comes before the
// signal, so the SIGTERM case doesn't read as status 15. Output is kept on failure too, and a byte
// that isn't valid UTF-8 becomes U+FFFD, the bytes EF BF BD.
TEST_F(DesktopActionRunnerTest, TurnsEachProgramOutcomeIntoItsSentence) {
    ProcessResult killed;
    killed.signal = SIGKILL;
    killed.output = "partial";
    ProcessResult timedOut;
    timedOut.signal = SIGTERM;
    timedOut.timedOut = true;
    struct Case {
        const char* what;
        ProcessResult result;
        std::string output;
        Failure failure;
    };
    const Case cases[] = {
        {"success", FakeProcessRunner::exited(0, "one\ntwo\n", "warning\n"), "one\ntwo\n", {}},
        {"error text", FakeProcessRunner::exited(1, "", "  Shortcut not found\n"), "",
         "Shortcut not found"},
        {"silent failure", FakeProcessRunner::exited(1, "out"), "out",
         "shortcuts exited with status 1"},
        {"blank error text", FakeProcessRunner::exited(2, "", " \n\t"), "",
         "shortcuts exited with status 2"},
        {"signal", killed, "partial", "shortcuts exited with status 9"},
        {"time limit", timedOut, "", "shortcuts did not finish within 10 s"},
        {"invalid UTF-8", FakeProcessRunner::exited(3, "a\xff", "b\xfe"), "a\xEF\xBF\xBD",
         "b\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::optional<DesktopActionRunner::ProcessOutput> got;
        // The limit passed here is the one named in the "time limit" sentence above.
        runner.runShortcuts(
            {"list"}, [&](auto output) { got = output; }, 10s);
        processes.finishLast(c.result);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->output, c.output) << c.what;
        EXPECT_EQ(got->failure, c.failure) << c.what;
    }

    // No Shortcuts tool on this system.
    processes.missing.insert("/usr/bin/shortcuts");
    std::optional<DesktopActionRunner::ProcessOutput> got;
    runner.runShortcuts({"run", "x"}, [&](auto output) { got = output; });
    // No run was finished here, so a failed launch has to call back before runShortcuts returns.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->output, "");
    EXPECT_EQ(got->failure, "Could not launch shortcuts: No such file or directory");
}

TEST_F(DesktopActionRunnerTest, ScreenshotRequestsAndFileNames) {
    using Mode = ScreenshotMode;
    // The callback hasn't run because the capture is still pending. A clipboard capture has no
    // file path in its request.
    EXPECT_EQ(screenshot({Mode::window, ScreenshotOptions::Destination::clipboard}), "not called");
    EXPECT_EQ(tool.captures.back().request, (ScreenshotRequest{Mode::window, std::nullopt}));

    // The file name is built from the clock's time in the pinned zone, with dots instead of colons
    // between hours, minutes and seconds. The folder passed in is used as it is.
    screenshot({Mode::fullScreen, ScreenshotOptions::Destination::file}, "/srv/shots");
    EXPECT_EQ(
        tool.captures.back().request,
        (ScreenshotRequest{Mode::fullScreen, "/srv/shots/Screenshot 2027-01-15 at 08.00.00.png"}));

    // Moves the clock from 08:00:00 to 11:04:05, which must show in the next name. No folder is
    // passed this time, so the file goes to the Desktop under HOME.
    clock.advance(3h + 4min + 5s);
    screenshot({Mode::selection, ScreenshotOptions::Destination::file});
    EXPECT_EQ(tool.captures.back().request,
              (ScreenshotRequest{Mode::selection,
                                 "/home/ada/Desktop/Screenshot 2027-01-15 at 11.04.05.png"}));
}

// A lone "~" or a leading "~/" stands for HOME. "~bob/x" names another user's home and is left as
// written, as is an absolute path. With no saved location the Desktop is used.
TEST_F(DesktopActionRunnerTest, ScreenshotsFolderFollowsTheSavedLocation) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/home/ada/Desktop"},
        {"~/Pictures/Shots", "/home/ada/Pictures/Shots"},
        {"~", "/home/ada"},
        {"/srv/shots", "/srv/shots"},
        {"~bob/x", "~bob/x"},
    };
    for (const auto& [location, folder] : cases) {
        tool.location = location;
        EXPECT_EQ(runner.screenshotsFolder(), folder) << location.value_or("none");
    }
}

// Follows the same rules as a shortcut run, with the tool's own name in the sentence: trimmed
// error text first, then the status. A launch error is reported from its error code, since there
// is no exit to describe.
TEST_F(DesktopActionRunnerTest, ScreenshotReportsTheToolsFailure) {
    struct Case {
        ScreenshotTool::Outcome outcome;
        Failure failure;
    };
    const Case cases[] = {
        {{"gnome-screenshot", std::nullopt, FakeProcessRunner::exited(0, "ignored")}, {}},
        {{"gnome-screenshot", std::nullopt, FakeProcessRunner::exited(1)},
         "gnome-screenshot exited with status 1"},
        {{"grim", std::nullopt, FakeProcessRunner::exited(1, "", "grim: no outputs\n")},
         "grim: no outputs"},
        {{"gnome-screenshot or grim", LaunchError{"gnome-screenshot or grim", ENOENT}, {}},
         "Could not launch gnome-screenshot or grim: No such file or directory"},
    };
    for (const auto& c : cases) {
        Failure failure = "not called";
        runner.screenshot({}, std::nullopt, [&](Failure f) { failure = f; });
        tool.finishLast(c.outcome);
        EXPECT_EQ(failure, c.failure) << c.outcome.tool;
    }
}

// The refusal comes back within the call. Access is asked for once, and no capture is queued to
// run after the user answers.
TEST_F(DesktopActionRunnerTest, ScreenshotWithoutPermissionAsksAndRunsNothing) {
    tool.allowed = false;
    EXPECT_EQ(screenshot({}), "The screenshot portal isn't allowed for Tarn");
    EXPECT_EQ(tool.accessRequests, 1);
    EXPECT_TRUE(tool.captures.empty());
}

// Uses plain objects instead of the fixture so that the runner can be destroyed while the fakes
// and the flag live on.
TEST(DesktopActionRunner, RunsUnderWayEndWithTheRunner) {
    FakeProcessRunner processes;
    FakeWorkspace workspace;
    FakeScreenshotTool tool;
    ManualScheduler clock;
    bool called = false;
    {
        DesktopActionRunner runner(processes, workspace, tool, clock);
        runner.runShortcuts({"run", "Slow"}, [&](auto) { called = true; });
        runner.screenshot({}, "/tmp", [&](auto) { called = true; });
    }
    // Destroying the runner cancels the process and ends the pending capture. Finishing the
    // process afterwards must not reach the callback.
    EXPECT_TRUE(processes.runs[0].cancelled);
    EXPECT_FALSE(tool.captures[0].pending.alive());
    processes.finish(0, FakeProcessRunner::exited(0));
    EXPECT_FALSE(called);
}

class ShortcutsCatalogTest : public DesktopActionRunnerTest {
protected:
    // Built on the runner of the base fixture. Members of a derived class are destroyed before
    // those of its base, so the catalog goes before the runner it uses.
    ShortcutsCatalog catalog{runner};
    int namesChanges = 0;
    int loadingChanges = 0;
    // The connections come after the catalog and the counters, so they are destroyed before the
    // things they refer to.
    Connection a = catalog.onNamesChange.connect([this] { ++namesChanges; });
    Connection b = catalog.onLoadingChange.connect([this] { ++loadingChanges; });
};

// A second load while one is running starts no second process. The request carries a limit of 10
// s, so a listing that hangs is ended.
TEST_F(ShortcutsCatalogTest, ListsOnceAtATimeAndSortsRegardlessOfCase) {
    EXPECT_FALSE(catalog.isLoading());
    catalog.load();
    catalog.load();
    ASSERT_EQ(processes.runs.size(), 1u);
    EXPECT_EQ(processes.runs[0].request.program, "/usr/bin/shortcuts");
    EXPECT_EQ(processes.runs[0].request.arguments, std::vector<std::string>{"list"});
    EXPECT_EQ(processes.runs[0].request.timeout, 10s);
    EXPECT_TRUE(catalog.isLoading());

    // The blank line is dropped, but spaces inside a name are kept, which is why "  cherry " sorts
    // first. Éclair must come between banana and zed; in plain byte order it would follow zed. The
    // last line counts even without a line break.
    processes.finishLast(FakeProcessRunner::exited(0, "banana\n\nApple\n  cherry \nÉclair\nzed"));
    EXPECT_EQ(catalog.names(),
              (std::vector<std::string>{"  cherry ", "Apple", "banana", "Éclair", "zed"}));
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_EQ(namesChanges, 1);
    // One change when loading starts and one when it ends.
    EXPECT_EQ(loadingChanges, 2);

    // Every call made while nothing runs reads again; the same list tells no one.
    catalog.load();
    // The same names in another order are equal once sorted, so the names count stays at 1
    // although a second process ran.
    processes.finishLast(FakeProcessRunner::exited(0, "zed\nÉclair\n  cherry \nbanana\nApple\n"));
    EXPECT_EQ(processes.runs.size(), 2u);
    EXPECT_EQ(namesChanges, 1);
}

// Output is read even when the program exits with status 1, so one printed name is still listed,
// and loading ends so that another try can start.
TEST_F(ShortcutsCatalogTest, AFailedListingKeepsWhatItPrintedAndAllowsAnother) {
    catalog.load();
    processes.finishLast(
        FakeProcessRunner::exited(1, "Only\n", "The operation couldn’t be completed"));
    EXPECT_EQ(catalog.names(), std::vector<std::string>{"Only"});
    EXPECT_FALSE(catalog.isLoading());

    // Where there is no Shortcuts tool the list is empty.
    processes.missing.insert("/usr/bin/shortcuts");
    // The launch fails within this call, so the list is empty and loading is over with no run to
    // finish. That makes the second change of names: from nothing to "Only", then back to nothing.
    catalog.load();
    EXPECT_TRUE(catalog.names().empty());
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_EQ(namesChanges, 2);
}

// Here the catalogue is destroyed while the runner stays, so the runner still has the listing
// under way when its requester is gone.
TEST_F(DesktopActionRunnerTest, ACatalogueGoneBeforeItsListingEndsIsLeftAlone) {
    int changes = 0;
    // Kept outside the block so that the connections outlive the catalogue.
    Connection names, loading;
    {
        ShortcutsCatalog catalog(runner);
        names = catalog.onNamesChange.connect([&] { ++changes; });
        loading = catalog.onLoadingChange.connect([&] { ++changes; });
        catalog.load();
    }
    // The single change is the start of loading. It also shows that the listeners were connected,
    // without which the last check would prove nothing.
    ASSERT_EQ(changes, 1);
    ASSERT_EQ(processes.runs.size(), 1u);
    // Its end is dropped: it would read the list into a freed catalogue and
    // tell its listeners.
    processes.finishLast(FakeProcessRunner::exited(0, "A\n"));
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tarn
