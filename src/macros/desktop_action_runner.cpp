/*
 * Routes each desktop action to the workspace, the process runner or the screenshot tool and
 * reduces the answer to an optional failure sentence. Program runs and captures follow one
 * pattern: take the next id, start the work, and keep its handle in running_ until the completion
 * callback erases it. Both kinds pass their results through outputOf, so launch errors, time
 * limits and exit statuses are worded alike. Some answers arrive before the call returns, such as
 * a rejected URL or a program that could not start.
 */
#include "macros/desktop_action_runner.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/lifetime.h"
#include "base/unicode.h"
#include "base/url.h"

namespace tarn {
namespace {

std::string toolName(const std::string& executable) {
    return std::filesystem::path(executable).filename().string();
}

// Rounds up so that a limit below one second does not read as 0: 0.5 s gives "1" and 1.2 s gives
// "2".
std::string secondsText(Duration d) {
    auto seconds = std::chrono::duration<double>(d).count();
    return std::to_string(static_cast<long long>(std::ceil(seconds)));
}

DesktopActionRunner::ProcessOutput outputOf(const std::string& tool,
                                            const std::optional<LaunchError>& launchError,
                                            const ProcessResult& result,
                                            std::optional<Duration> timeout) {
    // A launch error is tested first because the result that comes with it may be an empty
    // placeholder, as in runProcess.
    if (launchError) return {"", "Could not launch " + tool + ": " + launchError->reason()};
    DesktopActionRunner::ProcessOutput out{unicode::stringFromUTF8Data(result.output), std::nullopt};
    if (result.succeeded()) return out;
    // The output is already in place here, so a run that fails still hands over what it printed.
    // Naming the limit needs the timeout; a timed-out result without one falls through to the
    // error text or exit status below.
    if (result.timedOut && timeout) {
        out.failure = tool + " did not finish within " + secondsText(*timeout) + " s";
        return out;
    }
    std::string errors(unicode::trimWhiteSpace(unicode::stringFromUTF8Data(result.errorOutput)));
    out.failure =
        !errors.empty() ? errors : tool + " exited with status " + std::to_string(result.status());
    return out;
}

std::string homeFolder() {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

}  // namespace

DesktopActionRunner::DesktopActionRunner(ProcessRunner& processes, Workspace& workspace,
                                         ScreenshotTool& screenshots, const Clock& clock)
    : processes_(processes), workspace_(workspace), screenshots_(screenshots), clock_(clock) {}

std::optional<std::string> DesktopActionRunner::openApp(const AppTarget& app) {
    const std::string& shown = app.name.empty() ? app.appID : app.name;
    auto location = workspace_.applicationLocation(app.appID);
    if (!location) return shown + " is not installed";
    if (auto reason = workspace_.openApplication(*location))
        return "Could not launch " + shown + ": " + *reason;
    return std::nullopt;
}

void DesktopActionRunner::openURL(const std::string& text, Done done) {
    auto url = Url::parse(text);
    if (!url || url->scheme.empty()) {
        done("Not a valid URL: " + text);
        return;
    }
    // The text is captured by value because the reference may be gone when the answer comes.
    // Parsing above only validates; the workspace gets the text as the caller wrote it.
    workspace_.openURL(text, [text, done = std::move(done)](bool opened) {
        done(opened ? std::nullopt : std::optional<std::string>("Nothing could open " + text));
    });
}

void DesktopActionRunner::runShortcuts(std::vector<std::string> arguments, OutputDone done,
                                       std::optional<Duration> timeout) {
    runProcess(kShortcutsTool, std::move(arguments), std::move(done), timeout);
}

void DesktopActionRunner::runProcess(const std::string& executable,
                                     std::vector<std::string> arguments, OutputDone done,
                                     std::optional<Duration> timeout) {
    std::string tool = toolName(executable);
    uint64_t id = nextRun_++;
    // Tells whether the callback has already run by the time the start returns. In that case its
    // erase found no entry, and storing the handle afterwards would leave one that nothing
    // removes.
    LifetimeGuard running;
    auto started = processes_.run(
        {.program = executable, .arguments = std::move(arguments), .timeout = timeout},
        [this, id, tool, timeout, done, running](ProcessResult result) {
            running.end();
            running_.erase(id);
            done(outputOf(tool, std::nullopt, result, timeout));
        });
    if (!started) {
        done(outputOf(tool, started.error(), {}, timeout));
        return;
    }
    if (running.alive()) running_.emplace(id, std::move(started).value());
}

void DesktopActionRunner::screenshot(const ScreenshotOptions& options,
                                     std::optional<std::string> folder, Done done) {
    if (!screenshots_.mayCapture()) {
        // The answer to the request is not awaited: this screenshot fails, and the next call
        // checks the permission again.
        screenshots_.requestCaptureAccess();
        done("The screenshot portal isn't allowed for Tarn");
        return;
    }
    // The file stays empty unless the destination is a file.
    ScreenshotRequest request{.mode = options.mode, .file = std::nullopt};
    if (options.destination == ScreenshotOptions::Destination::file) {
        std::filesystem::path file = folder ? *folder : screenshotsFolder();
        request.file = (file / screenshotFileName(clock_.wallNow())).string();
    }
    uint64_t id = nextRun_++;
    LifetimeGuard running;
    auto handle = screenshots_.capture(
        std::move(request), [this, id, done, running](ScreenshotTool::Outcome outcome) {
            running.end();
            running_.erase(id);
            done(outputOf(outcome.tool, outcome.launchError, outcome.result, std::nullopt).failure);
        });
    // A capture that could not start may have answered already.
    if (running.alive()) running_.emplace(id, std::move(handle));
}

std::string DesktopActionRunner::screenshotsFolder() const {
    if (auto location = screenshots_.savedLocation()) {
        // Expands only "~" alone and "~/...": with HOME at /home/u, "~/Shots" becomes
        // "/home/u/Shots". A form such as "~other/Shots" is returned unchanged.
        if (location->starts_with("~") && (location->size() == 1 || (*location)[1] == '/'))
            return homeFolder() + location->substr(1);
        return *location;
    }
    return (std::filesystem::path(homeFolder()) / "Desktop").string();
}

std::string DesktopActionRunner::screenshotFileName(WallTime time) {
    // Made once: building a formatter is slow, and the main thread is its only user.
    static const std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The quotes make "at" literal text; unquoted, its letters could be read as pattern
        // fields. Locale and time zone are fixed at the first call, so later changes to them are
        // not picked up.
        auto made = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8("yyyy-MM-dd 'at' HH.mm.ss"), icu::Locale::getDefault(),
            status);
        // A null formatter is kept for good, and the names then lack the date: "Screenshot .png".
        if (U_FAILURE(status)) return std::unique_ptr<icu::SimpleDateFormat>();
        // The formatter takes ownership of the zone that createDefault allocates.
        made->adoptTimeZone(icu::TimeZone::createDefault());
        return made;
    }();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    std::string text;
    if (formatter) {
        icu::UnicodeString formatted;
        formatter->format(static_cast<UDate>(millis.count()), formatted);
        formatted.toUTF8String(text);
    }
    return "Screenshot " + text + ".png";
}

}  // namespace tarn
