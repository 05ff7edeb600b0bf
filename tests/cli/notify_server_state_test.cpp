// The rules by which the socket server's connections share its places, on
// the state alone: connections are fake descriptors, time is virtual.
#include "cli/notify_server_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Clock = NotifyServerState::Clock;
using NotifyChannel::Request;

const std::string kPingLine = NotifyChannel::encodeLine(Request{"ping", "", 1, std::nullopt});
const std::string kBusyLine = NotifyChannel::encodeLine(NotifyChannel::Reply::busy());
const std::string kNotARequestLine = NotifyChannel::encodeLine(
    NotifyChannel::Reply::failure("not a request this version of Tarn understands"));

// Each descriptor's client: what it has sent that was not read yet, and what
// it was told.
class FakeIo final : public ConnectionIo {
public:
    struct Peer {
        std::string unread;
        bool ended = false;
        bool hungUp = false;
        std::string told;
        bool closed = false;
    };
    std::map<int, Peer> peers;

    ssize_t read(int fd, char* buffer, size_t size) override {
        Peer& peer = peers.at(fd);
        if (peer.unread.empty()) return peer.ended ? 0 : wouldBlock;
        const size_t n = std::min(size, peer.unread.size());
        peer.unread.copy(buffer, n);
        peer.unread.erase(0, n);
        return static_cast<ssize_t>(n);
    }
    ssize_t send(int fd, const char* bytes, size_t size) override {
        peers.at(fd).told.append(bytes, size);
        return static_cast<ssize_t>(size);
    }
    bool hungUp(int fd) override { return peers.at(fd).hungUp; }
    void close(int fd) override { peers.at(fd).closed = true; }
};

class NotifyServerStateTest : public ::testing::Test {
protected:
    void make(size_t maxHeld, size_t maxAtWork, size_t remembered = 64) {
        state = std::make_unique<NotifyServerState>(
            NotifyServerState::Limits{.deadline = 2s,
                                      .maxHeld = maxHeld,
                                      .maxBufferedBytes = 1 << 20,
                                      .maxAtWork = maxAtWork,
                                      .remembered = remembered},
            io);
    }
    // A client process connects in a round of its own and sends `bytes`,
    // which the server reads in the next poll round.
    int connect(pid_t client, std::string bytes = kPingLine) {
        state->beginRound();
        EXPECT_TRUE(state->hasRoom()) << client;
        const int fd = nextFd++;
        io.peers[fd].unread = std::move(bytes);
        numbers[state->accept(fd, client, now)] = fd;
        return fd;
    }
    // What a poll round finds to read.
    void readAll() {
        for (const auto& watch : state->watches())
            if (watch.wait == NotifyServerState::Wait::read) state->read(watch.connection, now);
    }
    // The descriptors handed over, in order; their numbers are kept to answer.
    std::vector<int> handOver() {
        std::vector<int> fds;
        for (const auto& one : state->handOver(now)) fds.push_back(numbers.at(one.connection));
        return fds;
    }
    uint64_t numberOf(int fd) const {
        for (const auto& [number, itsFd] : numbers)
            if (itsFd == fd) return number;
        return UINT64_MAX;
    }
    void answer(int fd) { state->answer(numberOf(fd), "{\"ok\":true}\n", now); }
    // Served once and gone, as a process that asks again at once is between asks.
    void serveOnce(pid_t client) {
        const int fd = connect(client);
        readAll();
        ASSERT_EQ(handOver(), std::vector<int>{fd});
        answer(fd);
        ASSERT_TRUE(io.peers.at(fd).closed);
    }

    FakeIo io;
    Clock::time_point now{};
    int nextFd = 10;
    std::map<uint64_t, int> numbers;
    std::unique_ptr<NotifyServerState> state;
};

// Processes that each hold one place and ask again the moment they are
// answered outnumber the places: a newcomer keeps its place and is handed
// over first, as the processes served before it were served more recently,
// also after their own connections closed.
TEST_F(NotifyServerStateTest, ANewcomerKeepsItsPlaceAmongProcessesAskingAgain) {
    make(/*maxHeld=*/3, /*maxAtWork=*/1);
    const std::vector<pid_t> flooders{101, 102, 103, 104};
    for (pid_t flooder : flooders) serveOnce(flooder);
    for (pid_t flooder : {101, 102, 103}) connect(flooder);
    readAll();

    const int newcomer = connect(999);
    readAll();
    for (int round = 0; round < 12; ++round) {
        connect(flooders[round % flooders.size()]);
        readAll();
    }
    EXPECT_EQ(io.peers.at(newcomer).told, "");
    EXPECT_FALSE(io.peers.at(newcomer).closed);
    // One let go for each newcomer and each flooder that came again.
    EXPECT_EQ(std::count_if(io.peers.begin(), io.peers.end(),
                            [](const auto& peer) { return peer.second.told == kBusyLine; }),
              13);
    EXPECT_EQ(handOver(), std::vector<int>{newcomer});
}

// Places go first to the process served longest ago; a process's own
// requests go in the order they came.
TEST_F(NotifyServerStateTest, HandsOverTheProcessServedLongestAgoFirst) {
    make(/*maxHeld=*/16, /*maxAtWork=*/1);
    serveOnce(201);  // served first
    serveOnce(202);
    const int late = connect(202);
    const int early1 = connect(201);
    const int early2 = connect(201, NotifyChannel::encodeLine(Request{"set", "b", 0, "k"}));
    const int newcomer = connect(203);
    readAll();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        const auto handed = handOver();
        ASSERT_EQ(handed.size(), 1u) << i;
        order.push_back(handed[0]);
        answer(handed[0]);
    }
    // After its first, 201 was served later than 202.
    EXPECT_EQ(order, (std::vector<int>{newcomer, early1, late, early2}));
}

// However long the server took to look, a request whose bytes have all come
// is read before its deadline is judged; one that has not come whole is
// still no request, and one with nothing sent neither.
TEST_F(NotifyServerStateTest, ReadsWhatHasArrivedBeforeJudgingADeadline) {
    struct Case {
        const char* what;
        std::string sent;
        bool handedOver;
    };
    const Case cases[] = {
        {"a whole request", kPingLine, true},
        {"half a request", kPingLine.substr(0, 10), false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        make(/*maxHeld=*/4, /*maxAtWork=*/1);
        const int fd = connect(300, "");
        // It comes before the deadline, but the server looks only after.
        io.peers.at(fd).unread = c.sent;
        now += 3s;
        state->cut(now);
        EXPECT_EQ(handOver().size(), c.handedOver ? 1u : 0u) << c.what;
        EXPECT_EQ(io.peers.at(fd).told, c.handedOver ? "" : kNotARequestLine) << c.what;
    }
}

// A request that waits at the app for something other than the handler
// gives its place there to the next, and is still answered, or closed when
// its client leaves.
TEST_F(NotifyServerStateTest, ARequestWaitingAtTheAppGivesItsPlaceUp) {
    make(/*maxHeld=*/8, /*maxAtWork=*/1);
    for (pid_t client : {401, 402, 403}) connect(client);
    readAll();
    const auto first = handOver();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(handOver(), std::vector<int>{});
    state->waitsAtApp(numberOf(first[0]));
    EXPECT_EQ(state->atWork(), 0u);
    const auto second = handOver();
    ASSERT_EQ(second.size(), 1u);
    answer(second[0]);
    answer(first[0]);
    EXPECT_EQ(io.peers.at(first[0]).told, "{\"ok\":true}\n");

    const auto third = handOver();
    ASSERT_EQ(third.size(), 1u);
    state->waitsAtApp(numberOf(third[0]));
    io.peers.at(third[0]).hungUp = true;
    state->hungUp(numberOf(third[0]));
    EXPECT_TRUE(io.peers.at(third[0]).closed);

    EXPECT_EQ(state->held(), 0u);
    EXPECT_EQ(state->processes(), 0u);

    // Every place taken: one waiting at the app may make room, as nothing
    // was done for it alone yet, but not a newcomer's, not served before.
    make(/*maxHeld=*/3, /*maxAtWork=*/1);
    serveOnce(501);
    serveOnce(502);
    std::vector<int> atApp;
    for (pid_t client : {501, 601}) {
        atApp.push_back(connect(client));
        readAll();
        ASSERT_EQ(handOver(), std::vector<int>{atApp.back()});
        state->waitsAtApp(numberOf(atApp.back()));
    }
    for (pid_t client : {502, 503, 502, 504}) connect(client);
    EXPECT_EQ(io.peers.at(atApp[0]).told, kBusyLine);
    EXPECT_EQ(io.peers.at(atApp[1]).told, "");
}

// When processes were served is kept within a bound, forgetting the one
// served longest ago first.
TEST_F(NotifyServerStateTest, RemembersRecentProcessesWithinABound) {
    ServedMemory memory(3);
    for (pid_t process : {1, 2, 3, 4, 2, 5}) memory.serve(process);
    EXPECT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory.lastServed(1), 0u);
    EXPECT_EQ(memory.lastServed(3), 0u);
    EXPECT_LT(memory.lastServed(4), memory.lastServed(2));
    EXPECT_LT(memory.lastServed(2), memory.lastServed(5));

    make(/*maxHeld=*/4, /*maxAtWork=*/1, /*remembered=*/8);
    for (pid_t process = 1000; process < 1100; ++process) serveOnce(process);
    EXPECT_EQ(state->remembered(), 8u);
    EXPECT_EQ(state->processes(), 0u);
}

}  // namespace
}  // namespace tarn
