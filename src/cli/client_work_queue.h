#pragma once
// Work that the tool's requests wait for at the app (reading and checking a
// screen file), shared by client process. At most kMostRunning are handed to
// the workers at once; at most kMostWaiting wait behind them. Work that has
// not started kLongestWait after it came, here or at the workers, is told
// Tarn is busy and does nothing when its turn comes. The next
// to run is the one waiting longest of the process served longest ago, so a
// newcomer goes before processes that ask again at once. When too many wait,
// the one that would run last is told Tarn is busy: of the process served
// last, the newest. Work whose client has gone does not start. Main thread
// only; the queue and the scheduler must outlive it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/background_executor.h"
#include "base/lifetime.h"
#include "base/scheduler.h"
#include "cli/notify_server.h"
#include "cli/served_memory.h"

namespace tarn {

class ClientWorkQueue {
public:
    static constexpr size_t kMostRunning = 4;
    static constexpr size_t kMostWaiting = 4;
    static constexpr Duration kLongestWait = std::chrono::seconds(2);

    using Work = std::function<NotifyChannel::Reply()>;
    using Done = std::function<void(NotifyChannel::Reply)>;

    ClientWorkQueue(BackgroundQueue& workers, Scheduler& scheduler)
        : workers_(workers), scheduler_(scheduler) {}
    ClientWorkQueue(const ClientWorkQueue&) = delete;
    ClientWorkQueue& operator=(const ClientWorkQueue&) = delete;

    void run(Work work, Done done, NotifyServer::Client client);

private:
    struct Waiting {
        uint64_t number = 0;
        MonoTime came;
        Work work;
        Done done;
        NotifyServer::Client client;
        TaskHandle wait;
    };
    // The waiting work that runs next.
    std::vector<Waiting>::iterator next();
    void start(Waiting waiting);
    void finished(uint64_t number);

    BackgroundQueue& workers_;
    Scheduler& scheduler_;
    ServedMemory served_{4096};
    std::vector<Waiting> waiting_;
    // The waits of those handed to the workers, by number.
    std::map<uint64_t, TaskHandle> running_;
    uint64_t nextNumber_ = 0;
    LifetimeGuard guard_;
};

}  // namespace tarn
