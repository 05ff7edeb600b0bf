// The command-line channel inside the device manager: serving it, and the
// commands the `tarn` tool sends.
#include "cli/notify_server.h"
#include "device/device_manager.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Duration kNotifyRetryInterval = 5s;

NotifyChannel::Reply failure(std::string message) {
    return {.ok = false, .message = std::move(message)};
}

}  // namespace

void DeviceManager::startNotifyServer(bool retrying) {
    if (!services_.makeNotifyServer) return;
    // Requests arrive on the server's threads and are answered on the main thread.
    Scheduler& scheduler = services_.scheduler;
    NotifyServer::Handler handler = [this, &scheduler, alive = std::weak_ptr<bool>(alive_)](
                                        NotifyChannel::Request request, NotifyServer::Reply done) {
        if (!alive.lock()) return done(failure("Tarn is shutting down"));
        scheduler.post([this, alive, request = std::move(request), done = std::move(done)] {
            if (!alive.lock()) return done(failure("Tarn is shutting down"));
            handleNotifyRequest(request, done);
        });
    };
    auto server = services_.makeNotifyServer(std::move(handler));
    auto started = server->start();
    if (started) {
        notifyServer_ = std::move(server);
        if (retrying)
            log(Direction::system,
                "Notifications: listening for `tarn` now that the other copy of Tarn has let go");
        return;
    }
    if (started.error().kind == NotifyServer::StartError::Kind::failed) {
        log(Direction::system,
            "Notifications: could not listen for `tarn notify`: " + started.error().text);
        return;
    }
    if (!retrying)
        log(Direction::system,
            "Notifications: another copy of Tarn is listening for `tarn`; trying again until it "
            "quits");
    notifyRetry_ =
        scheduler.after(kNotifyRetryInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock() && !notifyServer_) startNotifyServer(true);
        });
}

void DeviceManager::stopNotifyServer() {
    notifyRetry_.cancel();
    if (notifyServer_) notifyServer_->stop();
}

void DeviceManager::handleNotifyRequest(const NotifyChannel::Request& request,
                                        std::function<void(NotifyChannel::Reply)> done) {
    if (request.command == "ping") return done({.ok = true});
    if (request.command == "snapshot") return handleSnapshotCommand(request.text, std::move(done));
    done(failure("this version of Tarn does not know \"" + request.command + "\""));
}

}  // namespace tarn
