/*
 * Keeps one libpulse context going on a threaded main loop. connect makes the context, and
 * stateChanged then either marks it ready, subscribes and tells the listeners, or sets a timer
 * whose tryAgain drops the context and makes another. A new socket in the watched folder cuts that
 * wait short through retryNow. Callers make requests under a Lock, which shares the loop's mutex
 * with the callbacks, so the loop thread stands still except while wait sleeps.
 */
#include "platform/linux/pulse_connection.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/log.h"

namespace tarn {
namespace {

constexpr Logger pulseLog("sound");

}  // namespace

std::optional<std::filesystem::path> pulseServerSocket(const char* pulseServer,
                                                       const char* pulseRuntimePath,
                                                       const char* xdgRuntimeDir) {
    auto absolute = [](std::string_view path) -> std::optional<std::filesystem::path> {
        if (path.empty() || path.front() != '/') return std::nullopt;
        return std::filesystem::path(path);
    };
    // A PULSE_SERVER that is set decides alone: with only "tcp:host:4713" in it the result is
    // none, even if the runtime folders would name a socket.
    if (pulseServer && *pulseServer) {
        // Entries such as "{machine-id}unix:/run/user/1000/pulse/native",
        // "/path/native" or "tcp:host:4713", separated by blanks.
        std::istringstream entries(pulseServer);
        for (std::string entry; entries >> entry;) {
            std::string_view address = entry;
            if (address.starts_with('{')) {
                const size_t close = address.find('}');
                if (close == std::string_view::npos) continue;
                // "{id}unix:/run/pulse/native" loses "{id}" here and "unix:" below, leaving
                // "/run/pulse/native". A "tcp:" entry keeps its prefix, does not begin with a
                // slash and is passed over.
                address.remove_prefix(close + 1);
            }
            if (address.starts_with("unix:")) address.remove_prefix(5);
            if (auto socket = absolute(address)) return socket;
        }
        return std::nullopt;
    }
    // A relative path here is not an error: the search falls through to XDG_RUNTIME_DIR.
    if (pulseRuntimePath && *pulseRuntimePath)
        if (auto runtime = absolute(pulseRuntimePath)) return *runtime / "native";
    if (xdgRuntimeDir && *xdgRuntimeDir)
        if (auto runtime = absolute(xdgRuntimeDir)) return *runtime / "pulse" / "native";
    return std::nullopt;
}

PulseConnection::PulseConnection(std::string clientName, PulseConnectionOptions options)
    : clientName_(std::move(clientName)),
      options_(std::move(options)),
      nextRetry_(options_.firstRetry) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw std::runtime_error("Could not create the sound server loop");
    pa_threaded_mainloop_set_name(loop_, "tarn-pulse");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        // The destructor does not run when a constructor throws, so the loop is freed here.
        pa_threaded_mainloop_free(loop_);
        throw std::runtime_error("Could not start the sound server loop");
    }
    if (options_.watchFolder) {
        socket_ = pulseServerSocket(::getenv("PULSE_SERVER"), ::getenv("PULSE_RUNTIME_PATH"),
                                    ::getenv("XDG_RUNTIME_DIR"));
        // Looked at before the first try, so that a socket made during that try differs from this
        // one and counts as new.
        if (socket_) seenSocket_ = identify(*socket_);
    }
    pa_threaded_mainloop_lock(loop_);
    connect();
    pa_threaded_mainloop_unlock(loop_);
    if (socket_) {
        socketWatch_ =
            options_.watchFolder(socket_->parent_path(), [this] { socketFolderChanged(); });
        socketWatch_->start();
    }
}

PulseConnection::~PulseConnection() {
    socketWatch_.reset();
    pa_threaded_mainloop_lock(loop_);
    listeners_.clear();
    cancelRetry();
    dropContext();
    pa_threaded_mainloop_unlock(loop_);
    // Stopping joins the loop thread, which needs the lock to finish its turn: with the lock still
    // held this would hang.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

std::optional<PulseConnection::FileIdentity> PulseConnection::identify(
    const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // An inode number can be reused when a socket is deleted and made again; the change time still
    // tells the two apart. 5 s and 20 ns become 5,000,000,020.
    return FileIdentity{
        static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
        static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

void PulseConnection::socketFolderChanged() {
    // A try that fails for want of descriptors makes the folder and removes it
    // again: were that a reason to try at once, the tries would follow each
    // other as fast as the main loop turns. A socket not there before is one.
    const auto socket = identify(*socket_);
    // A socket that vanished gives false but empties seenSocket_, so its return is noticed even
    // with the same identity.
    const bool appeared = socket && socket != seenSocket_;
    seenSocket_ = socket;
    if (appeared) retryNow();
}

void PulseConnection::noteFailure(const std::string& reason) {
    if (reason == lastFailure_) return;
    lastFailure_ = reason;
    pulseLog.info("Cannot reach the sound server: " + reason);
}

// Needs the loop locked, no context and no pending retry. Failures seen here schedule the next try
// themselves; later ones arrive through stateChanged.
void PulseConnection::connect() {
    // Without a descriptor to spare, libpulse would fail its way through the
    // whole try, logging each step, every time.
    if (const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC); probe >= 0) {
        ::close(probe);
    } else if (errno == EMFILE || errno == ENFILE) {
        noteFailure(std::strerror(errno));
        scheduleRetry();
        return;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName_.c_str());
    if (!context_) {
        scheduleRetry();
        return;
    }
    pa_context_set_state_callback(context_, &PulseConnection::stateChanged, this);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
            eventArrived(c, static_cast<int>(type), index, self);
        },
        this);
    // No autospawn: reading the volume should not start a sound server.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        scheduleRetry();
    }
}

void PulseConnection::dropContext() {
    ready_ = false;
    if (!context_) return;
    // The callbacks go first: disconnecting ends the context, and stateChanged would take that for
    // a lost connection and schedule a retry.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseConnection::scheduleRetry() {
    // One failed try may be reported twice, by the state callback and by connect. The second
    // report must neither replace the timer nor double the wait again.
    if (retry_) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when,
                   static_cast<pa_usec_t>(
                       std::chrono::duration_cast<std::chrono::microseconds>(nextRetry_).count()));
    // With the default options the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64 is cut
    // to the limit. The inner max keeps a lastRetry below firstRetry from shortening them.
    nextRetry_ = std::min(nextRetry_ * 2, std::max(options_.lastRetry, options_.firstRetry));
    retry_ = api->time_new(api, &when, &PulseConnection::retryFired, this);
}

void PulseConnection::retryNow() {
    pa_threaded_mainloop_lock(loop_);
    // A try under way began before what changed: it is made again too.
    if (!ready_) {
        // Reset before the try, so that if it fails the wait scheduled is already the first one.
        nextRetry_ = options_.firstRetry;
        tryAgain();
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::retryFired(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    // The loop thread holds the lock here. A fired timer is not freed by itself; cancelRetry does
    // that and clears retry_.
    static_cast<PulseConnection*>(self)->tryAgain();
}

void PulseConnection::tryAgain() {
    // Must precede connect: with retry_ still set, scheduleRetry would return early and a failed
    // try would be the last.
    cancelRetry();
    dropContext();
    connect();
}

void PulseConnection::cancelRetry() {
    if (!retry_) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    api->time_free(retry_);
    retry_ = nullptr;
}

void PulseConnection::stateChanged(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            connection->ready_ = true;
            connection->lastFailure_.clear();
            connection->nextRetry_ = connection->options_.firstRetry;
            // A new context starts without subscriptions, while mask_ outlives the contexts, so
            // the listeners' wishes are sent again.
            connection->subscribe();
            connection->notify(~0u);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            // Remembered so that only the loss of a made connection is announced, not each failed
            // try. ready_ is cleared before the listeners run, so they find the connection gone.
            const bool wasReady = connection->ready_;
            connection->ready_ = false;
            connection->noteFailure(pa_strerror(pa_context_errno(context)));
            // The context is replaced by the retry, outside its own callback.
            connection->scheduleRetry();
            if (wasReady) connection->notify(~0u);
            break;
        }
        default:
            break;
    }
    // Wakes threads sleeping in Lock::wait, which then look at their operation's state again.
    pa_threaded_mainloop_signal(connection->loop_, 0);
}

void PulseConnection::eventArrived(pa_context*, int type, uint32_t, void* self) {
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // Turns a facility number into its mask bit: a change of the server is 0x17, its facility 7,
    // and 1 << 7 is 0x80, PA_SUBSCRIPTION_MASK_SERVER.
    static_cast<PulseConnection*>(self)->notify(1u << facility);
}

void PulseConnection::subscribe() {
    // Before the connection is ready nothing is lost: stateChanged calls this again once it is.
    if (!ready_ || mask_ == 0) return;
    pa_operation* op = pa_context_subscribe(context_, static_cast<pa_subscription_mask_t>(mask_),
                                            nullptr, nullptr);
    // Only our reference is given up; the request goes on and its outcome is not awaited.
    if (op) pa_operation_unref(op);
}

void PulseConnection::notify(uint32_t facilityBit) {
    // Copied: a listener may unlisten.
    std::vector<std::function<void()>> due;
    for (const auto& [id, entry] : listeners_)
        if (entry.mask & facilityBit) due.push_back(entry.listener);
    for (const auto& listener : due) listener();
}

int PulseConnection::listen(uint32_t mask, std::function<void()> listener) {
    pa_threaded_mainloop_lock(loop_);
    const int id = nextListener_++;
    // A lost or made connection is reported to every listener.
    listeners_[id] = Entry{mask, std::move(listener)};
    // A subscription replaces the one before, so the union is sent: 0x01 joined by 0x80 asks for
    // 0x81. A mask already covered sends nothing.
    const uint32_t wanted = mask_ | mask;
    if (wanted != mask_) {
        mask_ = wanted;
        subscribe();
    }
    pa_threaded_mainloop_unlock(loop_);
    return id;
}

void PulseConnection::unlisten(int id) {
    // Listeners run with the loop locked, so a caller on another thread waits here until a round
    // under way has ended. mask_ stays as wide as it was; surplus events just match no entry.
    pa_threaded_mainloop_lock(loop_);
    listeners_.erase(id);
    pa_threaded_mainloop_unlock(loop_);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : connection_(connection) {
    pa_threaded_mainloop_lock(connection_.loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(connection_.loop_); }

pa_context* PulseConnection::Lock::context() const {
    // context_ is also set while a try is under way or after it failed, so ready_ decides.
    return connection_.ready_ ? connection_.context_ : nullptr;
}

bool PulseConnection::Lock::wait(pa_operation* op) {
    if (!op) return false;
    pa_operation_set_state_callback(
        op,
        [](pa_operation*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        connection_.loop_);
    // Waiting releases the lock while asleep, which lets the loop thread deliver the reply into
    // the caller's variables; these must live until wait returns. Signals also come for other
    // reasons, hence the loop.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(connection_.loop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

PulseConnection::Lock::Defaults PulseConnection::Lock::defaults() {
    Defaults names;
    pa_context* context = this->context();
    if (!context) return names;
    // The result of wait can be ignored, since a failed request leaves the names empty. The
    // strings are copied because info is valid only during the callback.
    wait(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* out) {
            if (!info) return;
            Defaults& read = *static_cast<Defaults*>(out);
            if (info->default_sink_name) read.sink = info->default_sink_name;
            if (info->default_source_name) read.source = info->default_source_name;
        },
        &names));
    return names;
}

}  // namespace tarn
