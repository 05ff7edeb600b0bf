#pragma once
// One connection to the sound server (PulseAudio, or PipeWire through its
// pulse server) served by a loop thread of its own. While no server answers
// it tries again, a second after the first failure and twice as long after
// each next one, up to a minute: a computer without a sound server costs next
// to nothing. The folder of the server's socket can be watched, so that a
// server that starts later is connected to as soon as its socket appears;
// other changes there (libpulse makes and removes the folder itself when a
// try fails) wait for the next try. Out of descriptors, a try is not begun.
// A failure is logged once, until its reason changes or a connection is
// made. It never starts a server itself.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/folder_watcher.h"

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace tarn {

struct PulseConnectionOptions {
    std::chrono::milliseconds firstRetry = std::chrono::seconds(1);
    std::chrono::milliseconds lastRetry = std::chrono::minutes(1);
    // Makes the watcher of the socket's folder (pulseServerSocket); none:
    // the retries alone find a server. Called on the constructing thread.
    FolderWatcherFactory watchFolder;
};

// The server's native socket: the first unix socket in PULSE_SERVER when it
// is set, else "native" in PULSE_RUNTIME_PATH, else in XDG_RUNTIME_DIR's
// "pulse". None when they name no such place.
std::optional<std::filesystem::path> pulseServerSocket(const char* pulseServer,
                                                       const char* pulseRuntimePath,
                                                       const char* xdgRuntimeDir);

class PulseConnection {
public:
    explicit PulseConnection(std::string clientName, PulseConnectionOptions options = {});
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // listener runs on the loop thread, with the loop locked, after each
    // server event of the facilities in mask (a pa_subscription_mask_t) and
    // whenever the connection is made or lost. Once unlisten returns it
    // never runs again.
    int listen(uint32_t mask, std::function<void()> listener);
    void unlisten(int id);

    // Unless connected: tries again at once, and starts the waits between
    // tries from the first again. Any thread.
    void retryNow();

    // Holds the loop's lock while requests are made and awaited; never taken
    // on the loop thread (a listener must not block on the server).
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        // Null unless connected.
        pa_context* context() const;
        // Waits until op has finished or was cancelled (a lost connection
        // cancels it) and releases it; true when it finished. A null op is false.
        bool wait(pa_operation* op);

        struct Defaults {
            std::string sink;
            std::string source;
        };
        // The names of the server's default sink and source, asked afresh so
        // that a new default is followed at once; "" where the server names
        // none or is not connected.
        Defaults defaults();

    private:
        PulseConnection& connection_;
    };

private:
    struct Entry {
        uint32_t mask;
        std::function<void()> listener;
    };

    // A file's identity, to tell a server's new socket from the one tried.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t changed = 0;  // nanoseconds
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identify(const std::filesystem::path& path);

    void connect();
    // Logs why a try failed, unless that was the reason last time too.
    void noteFailure(const std::string& reason);
    void socketFolderChanged();
    void dropContext();
    void scheduleRetry();
    // Ends a pending retry's wait, or the try under way, and tries now.
    void tryAgain();
    void cancelRetry();
    void subscribe();
    void notify(uint32_t facilityBit);
    static void stateChanged(pa_context* context, void* self);
    static void eventArrived(pa_context* context, int type, uint32_t index, void* self);
    static void retryFired(pa_mainloop_api* api, pa_time_event* event, const timeval* tv,
                           void* self);

    std::string clientName_;
    PulseConnectionOptions options_;
    pa_threaded_mainloop* loop_ = nullptr;
    std::unique_ptr<FolderWatcher> socketWatch_;
    // Main thread only: the socket watched for and what was there when last looked at.
    std::optional<std::filesystem::path> socket_;
    std::optional<FileIdentity> seenSocket_;
    // Below: touched only with the loop locked.
    pa_context* context_ = nullptr;
    bool ready_ = false;
    pa_time_event* retry_ = nullptr;
    std::chrono::milliseconds nextRetry_;
    std::map<int, Entry> listeners_;
    int nextListener_ = 0;
    uint32_t mask_ = 0;
    std::string lastFailure_;
};

}  // namespace tarn
