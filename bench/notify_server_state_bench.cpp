// Taking a connection in when every place of the tool's socket is taken, so
// that another is let go, as under floods of one-byte connections: the cost
// of one accept with 1,024 and 8,192 places held by two processes.
#include <benchmark/benchmark.h>

#include "cli/notify_server_state.h"

namespace tarn {
namespace {

// Connections that have sent nothing yet and take any reply at once.
class QuietIo final : public ConnectionIo {
public:
    ssize_t read(int, char*, size_t) override { return wouldBlock; }
    ssize_t send(int, const char*, size_t size) override { return static_cast<ssize_t>(size); }
    bool hungUp(int) override { return false; }
    void close(int) override {}
};

void BM_AcceptWhenEveryPlaceIsTaken(benchmark::State& state) {
    const auto places = static_cast<size_t>(state.range(0));
    QuietIo io;
    NotifyServerState server({.deadline = std::chrono::seconds(2),
                              .maxHeld = places,
                              .maxBufferedBytes = 16 << 20,
                              .maxAtWork = 16,
                              .remembered = 4 * places},
                             io);
    const auto now = NotifyServerState::Clock::now();
    int fd = 0;
    for (size_t i = 0; i < places; ++i, ++fd) server.accept(fd, 100 + fd % 2, now);
    for (auto _ : state) {
        server.beginRound();
        server.accept(fd, 100 + fd % 2, now);
        ++fd;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcceptWhenEveryPlaceIsTaken)->Arg(1024)->Arg(8192);

}  // namespace
}  // namespace tarn
