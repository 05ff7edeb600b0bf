#pragma once
// The socket server's connections and the rules by which they share its
// places, as the steps of its serving loop: accept, read, hand over, let go,
// answer, cut. It reaches a connection only through ConnectionIo, so the
// rules are tested without sockets. Owned by the serving thread alone;
// Presence alone is shared with the handler's threads.
//
// Places are shared by client process. When every place is taken, a
// connection not yet handed on is let go (told Tarn is busy): the oldest one
// of the process holding the most; among those holding as many, of the one
// served last, then of the one whose connection is oldest. A process served
// longest ago (a newcomer never served first) thus keeps its place, also
// when processes outnumber places, as when a process was served is
// remembered after its connections close. A process is served when the
// handler's reply to it comes. A connection is let go only after it has had
// a round to be read.
//
// Requests read whole wait for one of the handler's places. A process's
// requests go in the order they came; between processes, the one with fewest at the
// handler goes first, then the one served longest ago, then the one that
// asked last. While others wait, a process holds at most its share of the
// places, and the last quarter goes only to processes with none there. A
// request that waits at the app for something other than the handler (the
// device, a worker) gives its place to the next, and may be let go like one
// not yet handed over, since nothing is done for it alone there yet.
//
// Every step costs at most a logarithm of the connections held, but for
// those that look at each connection once (cut, the poll list).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/notify_channel.h"
#include "cli/served_memory.h"

namespace tarn {

// The calls on a connection's descriptor that the server's state makes.
class ConnectionIo {
public:
    static constexpr ssize_t wouldBlock = -1;
    static constexpr ssize_t failed = -2;

    virtual ~ConnectionIo() = default;
    // Bytes read (0 at the end of the stream), wouldBlock or failed.
    virtual ssize_t read(int fd, char* buffer, size_t size) = 0;
    // Bytes sent, wouldBlock or failed.
    virtual ssize_t send(int fd, const char* bytes, size_t size) = 0;
    // Safe from any thread, as are the two below.
    virtual bool hungUp(int fd) = 0;
    virtual void close(int fd) = 0;
};

class NotifyServerState {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        Clock::duration deadline{};
        size_t maxHeld = 1;
        size_t maxBufferedBytes = 0;
        size_t maxAtWork = 1;
        size_t remembered = 1;  // processes whose last turn is kept
    };

    // A connection whose request the handler has: whether its client is
    // still there, asked from any thread. The descriptor is closed under the
    // lock, so a number reused meanwhile is never looked at.
    class Presence {
    public:
        Presence(ConnectionIo& io, int fd) : io_(io), fd_(fd) {}
        bool gone();
        void close();

    private:
        std::mutex mutex_;
        ConnectionIo& io_;
        int fd_;
        bool closed_ = false;
    };

    struct HandOver {
        uint64_t connection = 0;
        pid_t client = 0;
        NotifyChannel::Request request;
        std::shared_ptr<Presence> presence;
    };
    enum class Wait { read, write, hangUp };
    struct Watch {
        uint64_t connection = 0;
        int fd = -1;
        Wait wait = Wait::read;
    };

    NotifyServerState(Limits limits, ConnectionIo& io);
    NotifyServerState(const NotifyServerState&) = delete;
    NotifyServerState& operator=(const NotifyServerState&) = delete;
    // Closes what is still open, unanswered.
    ~NotifyServerState();

    // Accepting. A round begins before each batch of accepts: connections
    // taken in during it are not let go in it.
    void beginRound() { round_ = nextNumber_; }
    // A place is free, or one can be let go for a newcomer.
    bool hasRoom() const { return held_ < limits_.maxHeld || victim().has_value(); }
    // Takes the connection in, letting another go when every place is taken
    // (only while hasRoom()). Returns its number.
    uint64_t accept(int fd, pid_t client, Clock::time_point now);
    // Out of descriptors: lets a connection go when one may go.
    bool letOneGo(Clock::time_point now);

    // Reads what has arrived; a request read whole waits for its turn.
    void read(uint64_t connection, Clock::time_point now);
    // Sends what it can of the reply, closing once it has all gone.
    void write(uint64_t connection);
    // Hands waiting requests over while the handler has places.
    std::vector<HandOver> handOver(Clock::time_point now);
    // The handler's reply, for a request it has.
    void answer(uint64_t connection, std::string reply, Clock::time_point now);
    // The request waits at the app now, off the handler's places.
    void waitsAtApp(uint64_t connection);
    // The client of a request at the handler or the app gave up.
    void hungUp(uint64_t connection);
    // Cuts what is past its deadline, having read first what had arrived:
    // a request not whole in time is no request, one that waited its turn
    // too long is told Tarn is busy, a reply not gone is dropped.
    void cut(Clock::time_point now);
    void closeAll();

    // What to poll for, in the order taken in.
    std::vector<Watch> watches() const;
    std::optional<Clock::time_point> nextDeadline() const;

    size_t held() const { return held_; }
    size_t atWork() const { return atWork_; }
    size_t queued() const { return queued_; }
    size_t buffered() const { return buffered_; }
    // Processes that hold a place or a turn remembered, for bounds.
    size_t processes() const { return processes_.size(); }
    size_t remembered() const { return served_.size(); }

private:
    // queued: read whole, waiting for its turn at the handler; waiting: at
    // the app, for something other than the handler.
    enum class Stage { reading, queued, handling, waiting, writing, done };
    struct Connection {
        int fd = -1;
        pid_t client = 0;
        Stage stage = Stage::reading;
        uint64_t arrival = 0;  // of the request read whole, for its turn
        std::string bytes;     // the request read so far, then the reply
        size_t written = 0;
        Clock::time_point deadline;
        std::shared_ptr<Presence> presence;  // from handing the request over

        // Not yet handed over.
        bool idle() const { return stage == Stage::reading || stage == Stage::queued; }
        // Nothing of it is being served yet, so it may make room for another.
        bool mayGo() const { return idle() || stage == Stage::waiting; }
        // The handler's and the app's time is their own; every other stage
        // has a deadline.
        bool timed() const { return idle() || stage == Stage::writing; }
    };
    struct Process {
        size_t held = 0;
        size_t atWork = 0;
        uint64_t served = 0;
        std::set<uint64_t> idle;               // those that may go, oldest first
        std::map<uint64_t, uint64_t> waiting;  // arrival to connection, of those queued
    };
    // The first to give a connection up comes first.
    struct GiveUp {
        size_t held;
        uint64_t served;
        uint64_t oldest;  // its oldest idle connection
        pid_t client;
        bool operator<(const GiveUp& o) const;
    };
    // The first to hand a request over comes first.
    struct Turn {
        size_t atWork;
        uint64_t served;
        uint64_t arrival;  // of its oldest request waiting
        pid_t client;
        bool operator<(const Turn& o) const;
    };

    Connection* find(uint64_t connection);
    std::optional<uint64_t> victim() const;
    template <class Change>
    void update(pid_t client, Change change);
    // Before a connection leaves its stage: what the stage counted goes.
    void forget(uint64_t number, Connection& connection);
    void close(uint64_t number, Connection& connection);
    void send(uint64_t number, Connection& connection);
    void answerNow(uint64_t number, Connection& connection, std::string bytes,
                   Clock::time_point now);
    // One not yet handed on is told why it goes; it goes whether or not it
    // took that at once.
    void cutOne(uint64_t number, Connection& connection, const std::string& why,
                Clock::time_point now);
    void letGo(uint64_t number, Connection& connection, Clock::time_point now);
    void readSome(uint64_t number, Connection& connection, Clock::time_point now);
    void queue(uint64_t number, Connection& connection, Clock::time_point now);
    std::optional<HandOver> handOverOne(uint64_t number, Connection& connection,
                                        Clock::time_point now);
    void sweep();

    Limits limits_;
    ConnectionIo& io_;
    std::map<uint64_t, Connection> connections_;  // by number, the order taken in
    std::unordered_map<pid_t, Process> processes_;
    std::set<GiveUp> givers_;       // processes with an idle connection
    std::set<Turn> turns_;          // processes with a request queued
    std::set<uint64_t> partial_;    // idle connections holding bytes, oldest first
    std::vector<uint64_t> closed_;  // to be swept out of connections_
    ServedMemory served_;
    size_t held_ = 0;
    size_t atWork_ = 0;
    size_t queued_ = 0;
    size_t buffered_ = 0;  // request bytes of idle connections
    size_t asking_ = 0;    // processes with requests queued or at the handler
    uint64_t nextNumber_ = 0;
    uint64_t round_ = 0;
    uint64_t nextArrival_ = 1;
};

}  // namespace tarn
