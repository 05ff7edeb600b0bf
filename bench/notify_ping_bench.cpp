// Round trips of "ping" from the command-line client through the channel's
// socket, a serving thread and the hop to a main thread that answers, as the
// app's device manager does: p50, p99 and the worst of 1000 sequential pings.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "cli/notify_client.h"
#include "cli/socket_notify_server.h"
#include "emulator/loop_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPings = 1000;

// A main thread: sleeps until work is posted, then runs it.
class MainThread {
public:
    MainThread() : thread_([this] { run(); }) {}
    ~MainThread() {
        stopping_ = true;
        scheduler.post([] {});
        thread_.join();
    }
    LoopScheduler scheduler;

private:
    void run() {
        while (!stopping_) {
            pollfd wake{scheduler.wakeDescriptor(), POLLIN, 0};
            ::poll(&wake, 1, 100);
            scheduler.runDue();
        }
    }
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void BM_NotifyPingRoundTrip(benchmark::State& state) {
    TempDir home;
    const auto socket = home.path() / "Tarn" / "tarn.sock";
    MainThread main;
    SocketNotifyServer server(
        socket, [&main](NotifyChannel::Request request, NotifyServer::Reply done,
                        NotifyServer::Client) {
            main.scheduler.post([request = std::move(request), done = std::move(done)] {
                done({.ok = request.command == "ping"});
            });
        });
    if (!server.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const NotifyChannel::Request ping{"ping", "", 1};
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kPings; ++i) {
            const auto start = Clock::now();
            auto reply = NotifyClient::send(ping, socket.string(), 5);
            micros.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (!reply || !reply->ok) {
                state.SkipWithError("a ping failed");
                return;
            }
        }
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_NotifyPingRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarn
