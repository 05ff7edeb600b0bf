/*
 * Moves each connection of a socket server from reading to done, and keeps the counts and orders
 * that choose whom to serve next and whom to drop. Except from reading to queued, forget() takes
 * away what a stage counted before the next stage is set. Both orders hold copies of a process's
 * figures, so changes to a process go through update(). Closing only marks a connection done; the
 * public steps that can close one end in sweep(), so references and loops stay valid until then.
 */
#include "cli/notify_server_state.h"

#include <algorithm>
#include <tuple>

namespace tarn {
namespace {

// The bound on bytes is checked after each piece, so buffered_ passes it by at most this much
// before connections are let go.
constexpr size_t kReadChunk = 4096;

const std::string& notARequest() {
    static const std::string line = NotifyChannel::encodeLine(
        NotifyChannel::Reply::failure("not a request this version of Tarn understands"));
    return line;
}

const std::string& busy() {
    static const std::string line = NotifyChannel::encodeLine(NotifyChannel::Reply::busy());
    return line;
}

}  // namespace

bool NotifyServerState::Presence::gone() {
    std::lock_guard lock(mutex_);
    return closed_ || io_.hungUp(fd_);
}

void NotifyServerState::Presence::close() {
    std::lock_guard lock(mutex_);
    io_.close(fd_);
    closed_ = true;
}

// held and served are compared crosswise, so the larger value comes first there: a process holding
// 3 goes before one holding 2, and at equal holds, stamp 9 before stamp 4.
bool NotifyServerState::GiveUp::operator<(const GiveUp& o) const {
    return std::tuple(o.held, o.served, oldest, client) <
           std::tuple(held, served, o.oldest, o.client);
}

// Among processes never served, the one that asked last: a newcomer goes
// before the many short-lived ones a flood may fork.
bool NotifyServerState::Turn::operator<(const Turn& o) const {
    // Only arrival is crossed: with equal atWork and served, arrival 7 goes before arrival 5. The
    // client id keeps two processes from counting as equal in the set.
    return std::tuple(atWork, served, o.arrival, client) <
           std::tuple(o.atWork, o.served, arrival, o.client);
}

NotifyServerState::NotifyServerState(Limits limits, ConnectionIo& io)
    : limits_(limits), io_(io), served_(limits.remembered) {}

NotifyServerState::~NotifyServerState() {
    closeAll();
}

// Numbers are not reused, so a late reply or hang-up for a closed connection gets null here and
// changes nothing.
NotifyServerState::Connection* NotifyServerState::find(uint64_t connection) {
    const auto found = connections_.find(connection);
    return found == connections_.end() || found->second.stage == Stage::done ? nullptr
                                                                             : &found->second;
}

std::optional<uint64_t> NotifyServerState::victim() const {
    if (givers_.empty()) return std::nullopt;
    // A process is in givers_ only while its idle set has an entry, so there is a first one. With
    // round_ at 12, connection 11 may go and 12 may not.
    const uint64_t oldest = *processes_.at(givers_.begin()->client).idle.begin();
    // A newer one has not had its chance to be read yet.
    if (oldest >= round_) return std::nullopt;
    return oldest;
}

// Every change to a process goes through here, which keeps its places in
// the two orders and the count of processes asking.
template <class Change>
void NotifyServerState::update(pid_t client, Change change) {
    auto [at, added] = processes_.try_emplace(client);
    Process& process = at->second;
    // A process that comes back after its last connection closed takes up the stamp served_ has
    // for it.
    if (added) process.served = served_.lastServed(client);
    auto asking = [&] { return !process.waiting.empty() || process.atWork > 0; };
    const bool wasAsking = asking();
    auto giveUp = [&] {
        return GiveUp{process.held, process.served, *process.idle.begin(), client};
    };
    // Set entries are found by their values, so they are taken out before change() alters those;
    // later, erase would miss them and leave stale entries.
    if (!process.idle.empty()) givers_.erase(giveUp());
    if (!process.waiting.empty())
        turns_.erase({process.atWork, process.served, process.waiting.begin()->first, client});
    change(process);
    if (!process.idle.empty()) givers_.insert(giveUp());
    if (!process.waiting.empty())
        turns_.insert({process.atWork, process.served, process.waiting.begin()->first, client});
    // Only a crossing counts: a process going from one request to two stays one in asking_.
    if (asking() != wasAsking) asking() ? ++asking_ : --asking_;
    // held has to be the last count to reach zero, which is why close() calls forget() before
    // lowering it.
    if (process.held == 0) processes_.erase(at);
}

void NotifyServerState::forget(uint64_t number, Connection& connection) {
    if (connection.idle()) {
        // Done while bytes still holds the request; answerNow() puts the reply there afterwards,
        // and buffered_ must not count that.
        buffered_ -= connection.bytes.size();
        partial_.erase(number);
        update(connection.client, [&](Process& process) {
            process.idle.erase(number);
            // Finds nothing for a connection still reading, whose arrival is 0, as the arrivals
            // given out start at 1.
            process.waiting.erase(connection.arrival);
        });
    }
    // A waiting connection is in its process's idle set although its own idle() is false, so it is
    // taken out separately.
    if (connection.stage == Stage::waiting)
        update(connection.client, [&](Process& process) { process.idle.erase(number); });
    if (connection.stage == Stage::queued) --queued_;
    if (connection.stage == Stage::handling) {
        --atWork_;
        update(connection.client, [](Process& process) { --process.atWork; });
    }
}

void NotifyServerState::close(uint64_t number, Connection& connection) {
    forget(number, connection);
    // After the hand-over, other threads may be asking about the descriptor, so it has to close
    // under the lock they take.
    if (connection.presence)
        connection.presence->close();
    else
        io_.close(connection.fd);
    connection.stage = Stage::done;
    --held_;
    update(connection.client, [](Process& process) { --process.held; });
    closed_.push_back(number);
}

void NotifyServerState::sweep() {
    for (uint64_t number : closed_) connections_.erase(number);
    closed_.clear();
}

void NotifyServerState::send(uint64_t number, Connection& connection) {
    while (connection.written < connection.bytes.size()) {
        const ssize_t n = io_.send(connection.fd, connection.bytes.data() + connection.written,
                                   connection.bytes.size() - connection.written);
        // The rest is left to write(), which goes on from written: with 60 of 100 bytes sent, the
        // next try offers the last 40.
        if (n == ConnectionIo::wouldBlock) return;
        if (n <= 0) break;
        connection.written += static_cast<size_t>(n);
    }
    close(number, connection);
}

// Callers must not take the connection to be open afterwards: a reply that goes out at once, or
// fails, leaves it done.
void NotifyServerState::answerNow(uint64_t number, Connection& connection, std::string bytes,
                                  Clock::time_point now) {
    forget(number, connection);
    connection.stage = Stage::writing;
    connection.bytes = std::move(bytes);
    connection.written = 0;
    connection.deadline = now + limits_.deadline;
    send(number, connection);
}

void NotifyServerState::cutOne(uint64_t number, Connection& connection, const std::string& why,
                               Clock::time_point now) {
    // The client gets one try at the reply. If that goes only in part, the next line closes the
    // connection all the same, so its place is free on return.
    if (connection.mayGo()) answerNow(number, connection, why, now);
    if (connection.stage != Stage::done) close(number, connection);
}

// Its place is wanted: nothing of it was done, so it may come again.
void NotifyServerState::letGo(uint64_t number, Connection& connection, Clock::time_point now) {
    cutOne(number, connection, busy(), now);
}

uint64_t NotifyServerState::accept(int fd, pid_t client, Clock::time_point now) {
    // letGo() lowers held_ at once, though the old entry stays in the map until sweep().
    if (held_ >= limits_.maxHeld)
        if (const auto room = victim()) letGo(*room, connections_.at(*room), now);
    const uint64_t number = nextNumber_++;
    connections_.emplace(number, Connection{.fd = fd,
                                            .client = client,
                                            .stage = Stage::reading,
                                            .arrival = 0,
                                            .bytes = {},
                                            .written = 0,
                                            .deadline = now + limits_.deadline,
                                            .presence = nullptr});
    ++held_;
    update(client, [&](Process& process) {
        ++process.held;
        process.idle.insert(number);
    });
    sweep();
    return number;
}

bool NotifyServerState::letOneGo(Clock::time_point now) {
    const auto room = victim();
    if (!room) return false;
    letGo(*room, connections_.at(*room), now);
    sweep();
    return true;
}

// The request line is in bytes: it waits its turn at the handler, at most
// the deadline again.
void NotifyServerState::queue(uint64_t number, Connection& connection, Clock::time_point now) {
    // The connection stays in its process's idle set and in partial_, so a queued request can
    // still be let go for a place or for bytes.
    connection.stage = Stage::queued;
    connection.arrival = nextArrival_++;
    connection.deadline = now + limits_.deadline;
    ++queued_;
    update(connection.client,
           [&](Process& process) { process.waiting.emplace(connection.arrival, number); });
}

void NotifyServerState::readSome(uint64_t number, Connection& connection, Clock::time_point now) {
    char buffer[kReadChunk];
    while (connection.stage == Stage::reading) {
        const ssize_t n = io_.read(connection.fd, buffer, sizeof buffer);
        if (n == ConnectionIo::wouldBlock) return;
        if (n < 0) return close(number, connection);
        // The end before a line feed is no request either.
        if (n == 0) return answerNow(number, connection, notARequest(), now);
        const size_t before = connection.bytes.size();
        connection.bytes.append(buffer, static_cast<size_t>(n));
        buffered_ += static_cast<size_t>(n);
        partial_.insert(number);
        // Past the bound on bytes held, the oldest partial requests go
        // first, this one among them when it is the oldest.
        while (buffered_ > limits_.maxBufferedBytes) {
            // partial_ cannot be empty here, since buffered_ counts only bytes of connections in
            // it, and each letGo() takes one out.
            const uint64_t oldest = *partial_.begin();
            letGo(oldest, connections_.at(oldest), now);
        }
        // The loop above may have let this very connection go, and bytes then holds the busy reply
        // instead of a request.
        if (connection.stage != Stage::reading) return;
        if (const size_t end = connection.bytes.find('\n', before); end != std::string::npos) {
            // The line feed and what follows it are dropped: of 6 bytes with the feed at index 3,
            // buffered_ falls by 3 and 3 stay.
            buffered_ -= connection.bytes.size() - end;
            connection.bytes.resize(end);
            return queue(number, connection, now);
        }
        if (connection.bytes.size() > NotifyChannel::maxLineBytes)
            return answerNow(number, connection, notARequest(), now);
    }
}

void NotifyServerState::read(uint64_t connection, Clock::time_point now) {
    if (Connection* found = find(connection)) readSome(connection, *found, now);
    sweep();
}

void NotifyServerState::write(uint64_t connection) {
    // While reading or queued, bytes holds the client's own request, which must not be sent back.
    if (Connection* found = find(connection); found && found->stage == Stage::writing)
        send(connection, *found);
    sweep();
}

// On each path the request leaves its process's waiting list, so the loop in handOver() comes to
// an end.
std::optional<NotifyServerState::HandOver> NotifyServerState::handOverOne(uint64_t number,
                                                                          Connection& connection,
                                                                          Clock::time_point now) {
    // Its client is gone: nobody would hear how the work went.
    if (io_.hungUp(connection.fd)) {
        close(number, connection);
        return std::nullopt;
    }
    auto request = NotifyChannel::decodeRequest(connection.bytes);
    if (!request) {
        answerNow(number, connection, notARequest(), now);
        return std::nullopt;
    }
    forget(number, connection);
    ++atWork_;
    update(connection.client, [](Process& process) { ++process.atWork; });
    connection.stage = Stage::handling;
    connection.bytes = std::string();  // lets a long line's buffer go
    connection.presence = std::make_shared<Presence>(io_, connection.fd);
    return HandOver{number, connection.client, std::move(*request), connection.presence};
}

std::vector<NotifyServerState::HandOver> NotifyServerState::handOver(Clock::time_point now) {
    std::vector<HandOver> handed;
    const size_t most = limits_.maxAtWork;
    // Kept for processes with none at the handler: one client waiting on a
    // silent device cannot take them all.
    const size_t kept = most / 4;
    // With maxAtWork 8, kept is 2: three processes asking may have 6 / 3 = 2 places each, while
    // for ten 6 / 10 gives 0, raised to 1 so that work goes on.
    const size_t share = std::max<size_t>(1, (most - kept) / std::max<size_t>(1, asking_));
    while (atWork_ < most && !turns_.empty()) {
        // This refers into turns_, which handOverOne() changes, so it must not be used after that
        // call.
        const Turn& next = *turns_.begin();
        // The fewest at work come first, so once this process is at its limit the rest are too.
        // With 6 of 8 places taken, the 2 left are all kept ones and the limit is 1.
        if (next.atWork >= (most - atWork_ <= kept ? 1 : share)) break;
        const uint64_t number = processes_.at(next.client).waiting.begin()->second;
        if (auto one = handOverOne(number, connections_.at(number), now))
            handed.push_back(std::move(*one));
    }
    sweep();
    return handed;
}

void NotifyServerState::answer(uint64_t connection, std::string reply, Clock::time_point now) {
    if (Connection* found = find(connection);
        found && (found->stage == Stage::handling || found->stage == Stage::waiting)) {
        // Served once answered: a request still waiting at the app leaves
        // its process among those served longest ago.
        const uint64_t stamp = served_.serve(found->client);
        // Among equals, the new stamp puts the process later in turn and sooner in giving up a
        // connection.
        update(found->client, [&](Process& process) { process.served = stamp; });
        answerNow(connection, *found, std::move(reply), now);
    }
    sweep();
}

void NotifyServerState::waitsAtApp(uint64_t connection) {
    Connection* found = find(connection);
    if (!found || found->stage != Stage::handling) return;
    // Runs while the stage is still handling, so that it lowers atWork_ and frees the place for
    // the next handOver().
    forget(connection, *found);
    found->stage = Stage::waiting;
    // Nothing is done for it alone there yet: it may make room too.
    update(found->client, [&](Process& process) { process.idle.insert(connection); });
}

// No stamp is given here, so a request whose client gave up does not count as a turn served.
void NotifyServerState::hungUp(uint64_t connection) {
    if (Connection* found = find(connection);
        found && (found->stage == Stage::handling || found->stage == Stage::waiting))
        close(connection, *found);
    sweep();
}

void NotifyServerState::cut(Clock::time_point now) {
    // Closing does not erase, so the loop's iterator holds. A connection that readSome() let go
    // for its bytes is no longer timed once done, and is skipped.
    for (auto& [number, connection] : connections_) {
        if (!connection.timed() || connection.deadline > now) continue;
        // A request whose bytes have all come is not cut for the time the
        // server took to look at them.
        if (connection.stage == Stage::reading) readSome(number, connection, now);
        // Reading may have queued or answered the request with a new deadline, or closed it, so
        // both tests are made again.
        if (!connection.timed() || connection.deadline > now) continue;
        cutOne(number, connection, connection.stage == Stage::reading ? notARequest() : busy(),
               now);
    }
    sweep();
}

void NotifyServerState::closeAll() {
    for (auto& [number, connection] : connections_)
        if (connection.stage != Stage::done) close(number, connection);
    sweep();
}

std::vector<NotifyServerState::Watch> NotifyServerState::watches() const {
    std::vector<Watch> watches;
    watches.reserve(connections_.size());
    for (const auto& [number, connection] : connections_) {
        // Queued, handling and waiting connections are watched only for a hang-up, as no more is
        // read from them.
        const Wait wait = connection.stage == Stage::reading   ? Wait::read
                          : connection.stage == Stage::writing ? Wait::write
                                                               : Wait::hangUp;
        watches.push_back({number, connection.fd, wait});
    }
    return watches;
}

// None when no connection is timed, as when each one is at the handler or the app.
std::optional<NotifyServerState::Clock::time_point> NotifyServerState::nextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& entry : connections_)
        if (entry.second.timed())
            next = std::min(next.value_or(entry.second.deadline), entry.second.deadline);
    return next;
}

}  // namespace tarn
