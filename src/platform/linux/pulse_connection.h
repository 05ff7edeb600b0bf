#pragma once
// One connection to the sound server (PulseAudio, or PipeWire through its
// pulse server) served by a loop thread of its own. While no server answers,
// and after a lost connection, it tries again every second; it never starts
// a server itself.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace tarn {

class PulseConnection {
public:
    explicit PulseConnection(std::string clientName);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // listener runs on the loop thread, with the loop locked, after each
    // server event of the facilities in mask (a pa_subscription_mask_t) and
    // whenever the connection is made or lost. Once unlisten returns it
    // never runs again.
    int listen(uint32_t mask, std::function<void()> listener);
    void unlisten(int id);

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

    void connect();
    void dropContext();
    void scheduleRetry();
    void subscribe();
    void notify(uint32_t facilityBit);
    static void stateChanged(pa_context* context, void* self);
    static void eventArrived(pa_context* context, int type, uint32_t index, void* self);
    static void retryFired(pa_mainloop_api* api, pa_time_event* event, const timeval* tv,
                           void* self);

    std::string clientName_;
    pa_threaded_mainloop* loop_ = nullptr;
    // Below: touched only with the loop locked.
    pa_context* context_ = nullptr;
    bool ready_ = false;
    pa_time_event* retry_ = nullptr;
    std::map<int, Entry> listeners_;
    int nextListener_ = 0;
    uint32_t mask_ = 0;
};

}  // namespace tarn
