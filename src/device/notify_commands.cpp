// The command-line channel inside the device manager: serving it, and the
// commands the `tarn` tool sends.
#include <cmath>
#include <optional>

#include "base/background_executor.h"
#include "base/unicode.h"
#include "cli/client_work_queue.h"
#include "cli/notify_server.h"
#include "device/device_manager.h"
#include "device/screen_reports.h"
#include "macros/accessibility_probe.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Reply = NotifyChannel::Reply;

constexpr Duration kNotifyRetryInterval = 5s;

}  // namespace

void DeviceManager::startNotifyServer(bool retrying) {
    // Without a factory no channel is served, and no retry is set up.
    if (!services_.makeNotifyServer) return;
    // Requests arrive on the server's threads and are answered on the main thread.
    Scheduler& scheduler = services_.scheduler;
    // Captures the scheduler itself so that a server thread can post without going through the
    // manager, which may be gone. The scheduler must therefore outlive the handler.
    NotifyServer::Handler handler = [this, &scheduler, life = guard_.lifetime()](
                                        NotifyChannel::Request request, NotifyServer::Reply done,
                                        NotifyServer::Client client) {
        // Answered on the server's thread when the manager is already gone. The same check is made
        // again inside the posted task, because the manager can go away between the posting and
        // the running.
        if (life.expired()) return done(Reply::failure("Tarn is shutting down"));
        scheduler.post([this, life, request = std::move(request), done = std::move(done),
                        client = std::move(client)] {
            if (life.expired()) return done(Reply::failure("Tarn is shutting down"));
            // Nothing is done, or stored, for a client that has stopped waiting.
            if (client.hasGone()) return;
            handleNotifyRequest(request, done, client);
        });
    };
    auto server = services_.makeNotifyServer(std::move(handler));
    auto started = server->start();
    if (started) {
        // A server is kept only once it has started. One that could not start is left behind, and
        // a retry asks the factory for a new one.
        notifyServer_ = std::move(server);
        if (retrying)
            log(Direction::system,
                "Notifications: listening for `tarn` now that the other copy of Tarn has let go");
        return;
    }
    // This kind of error ends the attempts. Other start errors are taken to mean that another copy
    // holds the channel, and lead to the retry below.
    if (started.error().kind == NotifyServer::StartError::Kind::failed) {
        log(Direction::system,
            "Notifications: could not listen for `tarn notify`: " + started.error().text);
        return;
    }
    // Logged on the first attempt only, so that retrying every 5 s does not fill the log.
    if (!retrying)
        log(Direction::system,
            "Notifications: another copy of Tarn is listening for `tarn`; trying again until it "
            "quits");
    notifyRetry_ =
        scheduler.after(kNotifyRetryInterval, [this, life = guard_.lifetime()] {
            // A server may have been started by another call during the wait, so the retry goes
            // ahead only while there is none.
            if (life.alive() && !notifyServer_) startNotifyServer(true);
        });
}

void DeviceManager::stopNotifyServer() {
    // The pending retry is cancelled first, so that it cannot bring up a server after this stop.
    notifyRetry_.cancel();
    if (notifyServer_) notifyServer_->stop();
}

// Runs on the main thread and picks the command by its exact name. Each branch either calls done
// itself or hands it to whatever finishes the work, so a new branch must do one or the other, or
// the client gets no answer.
void DeviceManager::handleNotifyRequest(const NotifyChannel::Request& request, NotifyReply done,
                                        NotifyServer::Client client) {
    const std::string& command = request.command;
    if (command == "ping")
        return done({.ok = true, .lines = std::vector<std::string>{"Tarn is running"}});
    if (command == "notify") return done(toasts_.show(request.text, request.seconds));
    if (command == "snapshot") {
        // It waits on the device, not on this thread, with any others asking.
        client.waitsAtApp();
        return snapshots_.command(request.text, std::move(done));
    }
    // A request without a name is passed on with an empty one, and the value store decides whether
    // to refuse it.
    if (command == "set") return done(handleSetCommand(request.name.value_or(""), request.text));
    if (command == "screen.show") return done(handleShowScreenCommand(request.text));
    // The text is copied into the work because the request is only a reference here, and the work
    // may run after this call has returned.
    if (command == "screen.check")
        return replyInBackground([text = request.text] { return ScreenReports::check(text); },
                                 std::move(done), std::move(client));
    if (command == "screen.cells")
        return replyInBackground([text = request.text] { return ScreenReports::cells(text); },
                                 std::move(done), std::move(client));
    if (command == "screen.list") return done({.ok = true, .lines = screenListLines()});
    if (command == "debug.ax") {
        // The probe is made on the first such request and kept for later ones. If no accessibility
        // object could be had, nothing is kept and the next request tries again; this one gets the
        // not-trusted reply.
        if (!probe_ && services_.makeAccessibility) {
            accessibility_ = services_.makeAccessibility();
            if (accessibility_)
                probe_ = std::make_unique<AccessibilityProbe>(*accessibility_, services_.scheduler);
        }
        if (!probe_) return done(Reply::failure(std::string(AccessibilityProbe::kNotTrusted)));
        // The probe answers through a callback, so done moves into it and the probe's reply is
        // copied field by field into the channel's type.
        return probe_->run(request.text, request.name,
                           [done = std::move(done)](AccessibilityProbe::Reply reply) {
                               done({.ok = reply.ok,
                                     .message = std::move(reply.message),
                                     .lines = std::move(reply.lines)});
                           });
    }
    done(Reply::failure("this version of Tarn does not know \"" + command + "\""));
}

void DeviceManager::replyInBackground(std::function<NotifyChannel::Reply()> work, NotifyReply done,
                                      NotifyServer::Client client) {
    // Without a background executor the work runs right here, and the caller waits for it.
    if (!fileReads_) return done(work());
    // Made on first use and then shared by the check and cells commands, which both come through
    // here.
    if (!fileChecks_) fileChecks_ = std::make_unique<ClientWorkQueue>(*fileReads_, services_.scheduler);
    fileChecks_->run(std::move(work), std::move(done), std::move(client));
}

NotifyChannel::Reply DeviceManager::handleSetCommand(const std::string& name,
                                                     const std::string& text) {
    // The value is stored before any screen is looked for, so a script may push values ahead of
    // the screen that uses them. A refusal carries its reason back to the tool.
    if (auto refused = pushedValues().set(name, text, services_.scheduler.wallNow()))
        return Reply::failure(*refused);
    // One screen with a push source of exactly this name is enough for a plain ok. Finding none is
    // still a success, with a note that helps to spot a misspelt name.
    for (const CustomScreen& screen : customScreens().screens())
        for (const auto& source : screen.sources)
            if (const auto* push = std::get_if<CustomScreen::DataSource::Push>(&source.kind);
                push && push->name == name)
                return {.ok = true};
    return {.ok = true,
            .lines = std::vector<std::string>{
                "note: no screen has a \"push\": \"" + name +
                "\" source yet; the value is kept for when one does"}};
}

NotifyChannel::Reply DeviceManager::handleShowScreenCommand(const std::string& text) {
    if (!state().isConnected()) return Reply::failure("Tarn is not connected to the device");
    if (screensaver_.lockedWithScreensaver())
        return Reply::failure(
            "the computer is locked; Tarn keeps its screensaver up until it unlocks");
    std::string name = text;
    // The file name works as well as the page name: "clock.JSON" becomes "clock". The length is
    // tested first because size() - 5 would wrap for a shorter name.
    if (name.size() >= 5 && unicode::equalsIgnoringCase(name.substr(name.size() - 5), ".json"))
        name.resize(name.size() - 5);
    const auto choices = navigator_.screenChoices();
    // Only the navigator's choices can be shown. The search through all custom screens comes after
    // it, and serves just to give a screen that awaits approval its own message instead of "no
    // page named".
    if (auto screen = screenWithKey(name, choices)) {
        navigator_.show(*screen);
        return {.ok = true};
    }
    for (const CustomScreen& screen : customScreens().screens())
        if (unicode::equalsIgnoringCase(screen.id, name))
            return Reply::failure(screen.id +
                           ".json is waiting for approval in Custom Screens, and is not shown "
                           "until it has it");
    std::string names;
    // Lists the keys that would have been accepted, separated by commas, with none before the
    // first.
    for (const DeviceScreen& choice : choices) names += (names.empty() ? "" : ", ") + choice.key();
    return Reply::failure("no page named \"" + text + "\"; there are: " + names);
}

std::vector<std::string> DeviceManager::screenListLines() const {
    std::vector<std::string> lines{"home", "stocks", "calculator", "nowPlaying", "screensaver"};
    // Custom screens follow the built-in pages, one per line with tabs between the fields: the id,
    // the title and, for an unapproved screen, a third field saying so. The built-in lines have a
    // name only.
    for (const CustomScreen& screen : customScreens().screens()) {
        std::string line = screen.id + "\t" + screen.title;
        if (!customScreens().isApproved(screen)) line += "\twaiting for approval";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tarn
