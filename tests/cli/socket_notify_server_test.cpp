#include "cli/socket_notify_server.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "cli/notify_client.h"
#include "support/flood_process.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using NotifyChannel::Reply;
using NotifyChannel::Request;
using Kind = NotifyServer::StartError::Kind;
using ClientKind = NotifyClient::Failure::Kind;

const Request kPing{"ping", "", 1, std::nullopt};
const std::string kNotARequest =
    "{\"ok\":false,\"message\":\"not a request this version of Tarn understands\"}";
const std::string kBusy =
    "{\"ok\":false,\"message\":\"Tarn is busy with other requests; try again in a moment\"}";

// Answers every request at once, echoing its command.
NotifyServer::Handler echo() {
    return [](Request request, NotifyServer::Reply reply, NotifyServer::Client) {
        reply({.ok = true, .message = request.command});
    };
}

// Holds every request until the test answers it.
struct HeldRequests {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<NotifyServer::Reply> replies;
    std::vector<NotifyServer::Client> clients;
    std::vector<Request> requests;

    // Answers the request that arrived index-th, from this thread.
    void answer(size_t index, Reply reply) {
        NotifyServer::Reply function;
        {
            std::lock_guard lock(mutex);
            function = replies.at(index);
        }
        function(std::move(reply));
    }
    NotifyServer::Handler handler() {
        return [this](Request request, NotifyServer::Reply reply, NotifyServer::Client client) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(reply));
            clients.push_back(std::move(client));
            requests.push_back(std::move(request));
            arrived.notify_all();
        };
    }
    NotifyServer::Client clientAt(size_t index) {
        std::lock_guard lock(mutex);
        return clients.at(index);
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10),
                                [&] { return replies.size() >= count; });
    }
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A bound socket: listening (and never answering) or closed at once,
// leaving its file behind as a crashed copy would.
int bindSocket(const std::filesystem::path& path, bool listening) {
    std::filesystem::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0700);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    NotifyChannel::makeAddress(path.string(), address);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 8), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

// A raw connection for what the client would never send.
int connectTo(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    NotifyChannel::makeAddress(path.string(), address);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    NotifyChannel::setTimeouts(fd, 5);
    return fd;
}

class SocketNotifyServerTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return home.path() / "run" / "Tarn"; }
    std::filesystem::path socket() const { return folder() / "tarn.sock"; }
    Result<Reply, NotifyClient::Failure> ping(double timeout = 2) {
        return NotifyClient::send(kPing, socket().string(), timeout);
    }

    TempDir home;
};

TEST_F(SocketNotifyServerTest, ServesAPrivateSocketAndRemovesItOnStop) {
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    EXPECT_EQ(modeOf(folder()) & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(socket())));
    EXPECT_EQ(modeOf(socket()) & 07777, 0600u);

    auto reply = NotifyClient::send({"screen.list", "", 0, std::nullopt}, socket().string(), 2);
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ(*reply, (Reply{.ok = true, .message = "screen.list"}));

    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socket()));
    server.stop();
    EXPECT_EQ(ping().error().kind, ClientKind::notRunning);
}

TEST_F(SocketNotifyServerTest, TakesOverAStaleSocketButNotALiveOne) {
    bindSocket(socket(), false);
    SocketNotifyServer first(socket(), echo());
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(ping());

    const ino_t live = inodeOf(socket());
    SocketNotifyServer second(socket(), echo());
    auto started = second.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, Kind::alreadyServed);
    second.stop();
    EXPECT_EQ(inodeOf(socket()), live);
    EXPECT_TRUE(ping());
}

TEST_F(SocketNotifyServerTest, AListenerThatDoesNotAnswerIsABusyCopy) {
    const int busy = bindSocket(socket(), true);
    SocketNotifyServer server(socket(), echo());
    auto started = server.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, Kind::alreadyServed);
    EXPECT_TRUE(S_ISSOCK(modeOf(socket())));
    ::close(busy);
}

TEST_F(SocketNotifyServerTest, LeavesWhatIsNotItsSocketAlone) {
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> arrange;  // the socket to serve
        const char* expected;
    };
    const Case cases[] = {
        {"a plain file",
         [&] {
             std::filesystem::create_directories(folder());
             std::ofstream(socket()) << "keep";
             return socket();
         },
         "is not this user's socket; it is left alone"},
        {"another user's folder",
         [&] {
             // A user can give no folder away: root's own stands in.
             if (::geteuid() != 0) return std::filesystem::path("/tarn.sock");
             std::filesystem::create_directories(folder());
             EXPECT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
             return socket();
         },
         "belongs to another user"},
        {"a link in place of the folder",
         [&] {
             std::filesystem::create_directories(home.path() / "elsewhere");
             std::filesystem::create_directories(folder().parent_path());
             std::filesystem::create_directory_symlink(home.path() / "elsewhere", folder());
             return socket();
         },
         "is not a folder"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home.path() / "run");
        SocketNotifyServer server(c.arrange(), echo());
        auto started = server.start();
        ASSERT_FALSE(started) << c.what;
        EXPECT_EQ(started.error().kind, Kind::failed) << c.what;
        EXPECT_NE(started.error().text.find(c.expected), std::string::npos) << started.error().text;
    }
    EXPECT_EQ(std::ifstream(folder() / "tarn.sock").good(), false);  // the link's target is empty
}

TEST_F(SocketNotifyServerTest, MakesAnOpenFolderPrivate) {
    std::filesystem::create_directories(folder());
    ::chmod(folder().c_str(), 0777);
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    EXPECT_EQ(modeOf(folder()) & 07777, 0700u);
}

TEST_F(SocketNotifyServerTest, RefusesAPathTooLongForASocket) {
    const auto deep = home.path() / std::string(120, 'd') / "tarn.sock";
    SocketNotifyServer server(deep, echo());
    auto started = server.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text,
              "the socket path is longer than a Unix socket allows: " + deep.string());
    auto sent = NotifyClient::send(kPing, deep.string(), 1);
    EXPECT_EQ(sent.error().text, "the socket path is too long: " + deep.string());
}

TEST_F(SocketNotifyServerTest, StopLeavesAFileThatReplacedItsOwn) {
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    std::filesystem::remove(socket());
    bindSocket(socket(), false);
    const ino_t other = inodeOf(socket());
    server.stop();
    EXPECT_EQ(inodeOf(socket()), other);
}

TEST_F(SocketNotifyServerTest, AnswersWhatIsNotARequest) {
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    for (const char* line : {"{\"command\":\"notify\",\"text\":\"hi\"}\n", "garbage\n"}) {
        const int fd = connectTo(socket());
        ASSERT_TRUE(NotifyChannel::writeAll(line, fd));
        EXPECT_EQ(NotifyChannel::readLine(fd), kNotARequest) << line;
        ::close(fd);
    }
    // Silence: the server's read gives up after 2 s and says so.
    const int silent = connectTo(socket());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(NotifyChannel::readLine(silent), kNotARequest);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1900));
    ::close(silent);
}

// A few requests are under way at once; the others wait their turn, and
// every one is answered.
TEST_F(SocketNotifyServerTest, AFewRequestsAreUnderWayAndTheRestWait) {
    HeldRequests held;
    SocketNotifyServer server(socket(), held.handler(), {.maxAtWork = 4});
    ASSERT_TRUE(server.start());
    const size_t total = 12;
    std::vector<std::optional<Reply>> answers(total);
    // Joined however the test ends.
    std::vector<std::jthread> clients;
    for (size_t i = 0; i < total; ++i) {
        clients.emplace_back([&, i] {
            auto reply = NotifyClient::send(kPing, socket().string(), 30);
            if (reply) answers[i] = *reply;
        });
    }
    // Those beyond the first come in as earlier ones are answered.
    for (size_t i = 0; i < total; ++i) {
        ASSERT_TRUE(held.waitFor(i + 1)) << i;
        held.answer(i, {.ok = true});
    }
    for (auto& client : clients) client.join();
    for (const auto& answer : answers) EXPECT_EQ(answer, Reply{.ok = true});

    // Clients that give up while their requests are handled free their
    // places, and the handler can tell they have gone. Three are all one
    // process may have there: the last place is kept for others.
    std::vector<int> leaving;
    for (size_t i = 0; i < 3; ++i) {
        leaving.push_back(connectTo(socket()));
        ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), leaving.back()));
    }
    ASSERT_TRUE(held.waitFor(total + leaving.size()));
    for (size_t i = total; i < total + leaving.size(); ++i)
        EXPECT_FALSE(held.clientAt(i).hasGone()) << i;
    for (int fd : leaving) ::close(fd);
    for (size_t i = total; i < total + leaving.size(); ++i)
        EXPECT_TRUE(held.clientAt(i).hasGone()) << i;
    std::optional<Result<Reply, NotifyClient::Failure>> after;
    std::jthread next([&] { after = ping(30); });
    ASSERT_TRUE(held.waitFor(total + leaving.size() + 1));
    held.answer(total + leaving.size(), {.ok = true});
    next.join();
    EXPECT_TRUE(*after);
    for (size_t i = total; i < total + leaving.size(); ++i) held.answer(i, {.ok = true});

    // A reply may come from any thread, late, or after the server is gone.
    // Stopping closes a connection still waiting for its reply.
    const size_t answered = total + leaving.size() + 1;
    std::optional<NotifyClient::Failure> cut;
    std::jthread late([&] { cut = ping(5).error(); });
    ASSERT_TRUE(held.waitFor(answered + 1));
    server.stop();
    late.join();
    EXPECT_EQ(cut->text, "the app closed the connection without answering");
    held.answer(answered, {.ok = true});
}

// Raises the soft limit on descriptors to at least `count` while it lives.
class DescriptorRoom {
public:
    explicit DescriptorRoom(rlim_t count) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        if (saved_.rlim_cur >= count) return;
        rlimit raised = saved_;
        raised.rlim_cur = count;
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < count)
            problem_ = "the hard limit on descriptors is " + std::to_string(saved_.rlim_max) +
                       "; this test needs " + std::to_string(count);
        else if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            problem_ = std::string("cannot raise the descriptor limit: ") + std::strerror(errno);
    }
    ~DescriptorRoom() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    const std::string& problem() const { return problem_; }

private:
    rlimit saved_{};
    std::string problem_;
};

// An idle connection costs a descriptor, not a turn: with thousands open and
// silent, a request is answered at once, and none of them is cut for it.
TEST_F(SocketNotifyServerTest, IdleConnectionsDoNotHoldARequestUp) {
    constexpr size_t kIdle = 2500;
    // The idle ends here and the server's, with room to spare.
    DescriptorRoom room(2 * (kIdle + 1) + 256);
    ASSERT_EQ(room.problem(), "");
    SocketNotifyServer server(socket(), echo(), {.deadlineSeconds = 600});
    ASSERT_TRUE(server.start());
    std::vector<int> idle;
    for (size_t i = 0; i < kIdle; ++i) idle.push_back(connectTo(socket()));

    const auto before = std::chrono::steady_clock::now();
    auto set = NotifyClient::send({"set", "passing", 0, "build"}, socket().string(), 5);
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(set) << set.error().description();
    EXPECT_EQ(*set, (Reply{.ok = true, .message = "set"}));
    EXPECT_LT(took, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    std::vector<pollfd> states;
    for (int fd : idle) states.push_back({fd, POLLIN, 0});
    EXPECT_EQ(::poll(states.data(), states.size(), 0), 0) << "an idle connection was cut";
    for (int fd : idle) ::close(fd);
}

// Past the bound on connections held, the oldest that has sent no request
// makes room and is told that Tarn is busy; those being served keep their
// places.
TEST_F(SocketNotifyServerTest, LetsTheOldestIdleGoWhenEveryPlaceIsTaken) {
    HeldRequests held;
    SocketNotifyServer server(socket(), held.handler(),
                              {.deadlineSeconds = 600, .maxHeld = 8, .maxAtWork = 4});
    ASSERT_TRUE(server.start());
    std::vector<int> served;
    for (int i = 0; i < 2; ++i) {
        served.push_back(connectTo(socket()));
        ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), served.back()));
    }
    ASSERT_TRUE(held.waitFor(2));
    std::vector<int> idle;
    for (int i = 0; i < 16; ++i) idle.push_back(connectTo(socket()));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(NotifyChannel::readLine(idle[i]), kBusy) << i;

    // A newcomer takes the place of the oldest idle one left.
    std::optional<Result<Reply, NotifyClient::Failure>> pong;
    std::jthread newcomer([&] { pong = ping(5); });
    ASSERT_TRUE(held.waitFor(3));
    held.answer(2, {.ok = true});
    newcomer.join();
    EXPECT_TRUE(*pong);
    EXPECT_EQ(NotifyChannel::readLine(idle[10]), kBusy);
    std::vector<pollfd> states;
    for (int i = 11; i < 16; ++i) states.push_back({idle[i], POLLIN, 0});
    EXPECT_EQ(::poll(states.data(), states.size(), 0), 0);

    for (size_t i = 0; i < served.size(); ++i) {
        held.answer(i, {.ok = true, .message = "served"});
        EXPECT_EQ(NotifyChannel::readLine(served[i]), "{\"ok\":true,\"message\":\"served\"}");
    }
    for (int fd : served) ::close(fd);
    for (int fd : idle) ::close(fd);
}

// Connects each socket from a short-lived child process and sends the line:
// each is a client process of its own that has gone, while this one keeps
// the connections open.
void connectFromChildren(const std::filesystem::path& path, const std::vector<int>& sockets,
                         size_t perChild, const std::string& line) {
    sockaddr_un address;
    NotifyChannel::makeAddress(path.string(), address);
    for (size_t first = 0; first < sockets.size(); first += perChild) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only async-signal-safe calls after fork: the server's threads.
            for (size_t i = first; i < std::min(first + perChild, sockets.size()); ++i) {
                if (::connect(sockets[i], reinterpret_cast<const sockaddr*>(&address),
                              sizeof address) != 0 ||
                    ::send(sockets[i], line.data(), line.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(line.size()))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Waits until `count` of the sockets have been answered, and reads those
// answers. Sockets answered are set to -1.
std::vector<std::string> answersOf(std::vector<int>& sockets, size_t count) {
    std::vector<std::string> answers;
    while (answers.size() < count) {
        std::vector<pollfd> waiting;
        for (int fd : sockets)
            if (fd >= 0) waiting.push_back({fd, POLLIN, 0});
        if (::poll(waiting.data(), waiting.size(), 10'000) <= 0) break;
        for (const auto& state : waiting) {
            if (state.revents == 0) continue;
            answers.push_back(NotifyChannel::readLine(state.fd).value_or("(closed unanswered)"));
            ::close(state.fd);
            *std::find(sockets.begin(), sockets.end(), state.fd) = -1;
        }
    }
    return answers;
}

// Many client processes with slow requests take no more of the handler than
// one would: the requests beyond its bound wait, and are let go for a
// newcomer, whose request is the next handled.
TEST_F(SocketNotifyServerTest, AFloodOfClientProcessesLeavesRoomForANewcomer) {
    HeldRequests held;
    SocketNotifyServer server(socket(), held.handler(),
                              {.deadlineSeconds = 600, .maxHeld = 16, .maxAtWork = 4});
    ASSERT_TRUE(server.start());
    // 8 processes of 4 connections each: twice the places.
    std::vector<int> flood;
    for (int i = 0; i < 32; ++i) {
        flood.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        NotifyChannel::setTimeouts(flood.back(), 5);
    }
    const Request check{"screen.check", "/heavy.json", 0, std::nullopt};
    connectFromChildren(socket(), flood, 4, NotifyChannel::encodeLine(check));

    // 4 at work and 12 waiting fill the places; the other 16 were let go.
    ASSERT_TRUE(held.waitFor(4));
    EXPECT_EQ(answersOf(flood, 16), std::vector<std::string>(16, kBusy));

    // The newcomer's request is all sent before it is taken in, which lets
    // the oldest waiting one go.
    const int newcomer = connectTo(socket());
    const Request set{"set", "passing", 0, "build"};
    ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(set), newcomer));
    EXPECT_EQ(answersOf(flood, 1), std::vector<std::string>{kBusy});

    // A place at work comes free: the newcomer's turn comes before the older ones'.
    held.answer(0, {.ok = true});
    ASSERT_TRUE(held.waitFor(5));
    {
        std::lock_guard lock(held.mutex);
        EXPECT_EQ(held.requests.at(4), set);
        EXPECT_EQ(std::count(held.requests.begin(), held.requests.end(), check), 4);
    }
    held.answer(4, {.ok = true});
    EXPECT_EQ(NotifyChannel::readLine(newcomer), "{\"ok\":true}");
    ::close(newcomer);
    for (int fd : flood)
        if (fd >= 0) ::close(fd);
}

// Answers requests one at a time on a thread of its own, as the app's main
// thread does: under a flood, every place at the handler stays taken. It
// keeps the order in which the values of `set` reached it, and holds
// "snapshot" requests unanswered, as for a device that never answers one.
class WorkerHandler {
public:
    // Snapshots may wait as the app's do, off the handler's places.
    explicit WorkerHandler(bool snapshotsWaitAtApp = false) : parks_(snapshotsWaitAtApp) {}

    NotifyServer::Handler handler() {
        return [this](Request request, NotifyServer::Reply reply, NotifyServer::Client client) {
            std::lock_guard lock(mutex_);
            if (request.command == "set") setValues_.push_back(request.text);
            if (request.command == "snapshot") {
                if (parks_) client.waitsAtApp();
                silent_.push_back(std::move(reply));
                changed_.notify_all();
                return;
            }
            work_.push_back({std::move(request.command), std::move(reply)});
            changed_.notify_all();
        };
    }
    std::vector<std::string> setValues() {
        std::lock_guard lock(mutex_);
        return setValues_;
    }
    // The number of snapshot requests held once `count` are, or after 10 s.
    size_t waitForSilent(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return silent_.size() >= count; });
        return silent_.size();
    }

private:
    void serve(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (work_.empty()) {
                changed_.wait(lock, stop, [&] { return !work_.empty(); });
                continue;
            }
            auto [command, reply] = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            reply({.ok = true, .message = command});
            lock.lock();
        }
    }

    const bool parks_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::pair<std::string, NotifyServer::Reply>> work_;
    std::vector<NotifyServer::Reply> silent_;
    std::vector<std::string> setValues_;
    std::jthread worker_{[this](std::stop_token stop) { serve(stop); }};
};

// Client processes that hold many connections and ask again the moment
// they are answered take their own places, not a newcomer's: every `set`
// is answered without a second try.
TEST_F(SocketNotifyServerTest, ProcessesThatAskAgainAtOnceDenyNoNewcomer) {
    struct Case {
        size_t processes;
        size_t connections;  // each
        const char* command;
        const char* text;
    };
    const Case cases[] = {
        {2, 40, "screen.check", "/heavy.json"},
        {1, 60, "ping", ""},
    };
    for (const auto& c : cases) {
        WorkerHandler worker;
        SocketNotifyServer server(socket(), worker.handler(),
                                  {.deadlineSeconds = 600, .maxHeld = 32, .maxAtWork = 4});
        ASSERT_TRUE(server.start());
        std::vector<std::unique_ptr<FloodProcess>> floods;
        for (size_t i = 0; i < c.processes; ++i) {
            floods.push_back(std::make_unique<FloodProcess>(TARN_FLOOD_PROGRAM, socket(),
                                                            c.connections, c.command, c.text));
            ASSERT_TRUE(floods.back()->ready()) << c.command;
        }
        for (int i = 0; i < 20; ++i) {
            auto set = NotifyClient::send({"set", "passing", 0, "build"}, socket().string(), 30);
            ASSERT_TRUE(set) << c.command << " " << i << ": " << set.error().description();
            EXPECT_EQ(*set, (Reply{.ok = true, .message = "set"}))
                << c.command << " " << i << ": " << set->message.value_or("");
        }
    }
}

// A process whose requests wait on a device that never answers holds no
// more than its share of the places at the handler: others are still served.
TEST_F(SocketNotifyServerTest, AProcessWaitingOnASilentDeviceLeavesRoomForOthers) {
    WorkerHandler worker;
    SocketNotifyServer server(socket(), worker.handler(),
                              {.deadlineSeconds = 600, .maxAtWork = 16});
    ASSERT_TRUE(server.start());
    FloodProcess snapshots(TARN_FLOOD_PROGRAM, socket(), 20, "snapshot");
    ASSERT_TRUE(snapshots.ready());
    ASSERT_GE(worker.waitForSilent(12), 12u);
    for (const auto& request :
         {Request{"set", "passing", 0, "build"}, kPing, Request{"set", "failing", 0, "build"}}) {
        auto reply = NotifyClient::send(request, socket().string(), 30);
        ASSERT_TRUE(reply) << request.command << ": " << reply.error().description();
        EXPECT_EQ(*reply, (Reply{.ok = true, .message = request.command}));
    }
    // Three quarters of the places, the most one process may take.
    EXPECT_EQ(worker.waitForSilent(0), 12u);
    snapshots.stop();
}

// Requests one process sends in turn, on connections of their own, are
// handed over in that order, however many another process sends meanwhile.
TEST_F(SocketNotifyServerTest, RequestsOfOneProcessAreHandedOverInTheirOrder) {
    WorkerHandler worker;
    SocketNotifyServer server(socket(), worker.handler(),
                              {.deadlineSeconds = 600, .maxHeld = 32, .maxAtWork = 4});
    ASSERT_TRUE(server.start());
    FloodProcess flood(TARN_FLOOD_PROGRAM, socket(), 60, "ping");
    ASSERT_TRUE(flood.ready());
    const std::string ok = "{\"ok\":true,\"message\":\"set\"}";
    std::vector<std::string> sent;
    for (int round = 0; round < 30; ++round) {
        std::vector<int> fds;
        for (const char* value : {"a", "b"}) {
            fds.push_back(connectTo(socket()));
            ASSERT_TRUE(NotifyChannel::writeAll(
                NotifyChannel::encodeLine(Request{"set", value, 0, "ord.k"}), fds.back()));
            sent.push_back(value);
        }
        for (int fd : fds) {
            EXPECT_EQ(NotifyChannel::readLine(fd).value_or("(none)"), ok) << round;
            ::close(fd);
        }
    }
    flood.stop();
    EXPECT_EQ(worker.setValues(), sent);
}

// A request that waits its turn longer than the deadline is told that Tarn
// is busy, and the one at work is still answered.
TEST_F(SocketNotifyServerTest, ARequestWaitingTooLongForItsTurnIsToldTarnIsBusy) {
    HeldRequests held;
    SocketNotifyServer server(socket(), held.handler(), {.deadlineSeconds = 1, .maxAtWork = 1});
    ASSERT_TRUE(server.start());
    const int working = connectTo(socket());
    ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), working));
    ASSERT_TRUE(held.waitFor(1));
    const int waiting = connectTo(socket());
    ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), waiting));
    EXPECT_EQ(NotifyChannel::readLine(waiting), kBusy);
    held.answer(0, {.ok = true});
    EXPECT_EQ(NotifyChannel::readLine(working), "{\"ok\":true}");
    ::close(working);
    ::close(waiting);
}

// Requests read in part hold at most maxBufferedBytes between them: past
// it, the oldest is cut, and the rest go on.
TEST_F(SocketNotifyServerTest, BoundsTheBytesOfRequestsReadInPart) {
    SocketNotifyServer server(socket(), echo(), {.deadlineSeconds = 600, .maxBufferedBytes = 1000});
    ASSERT_TRUE(server.start());
    const int older = connectTo(socket());
    const int newer = connectTo(socket());
    const std::string start(600, ' ');  // whitespace before the JSON
    ASSERT_TRUE(NotifyChannel::writeAll(start, older));
    ASSERT_TRUE(NotifyChannel::writeAll(start, newer));
    EXPECT_EQ(NotifyChannel::readLine(older), kBusy);
    ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), newer));
    EXPECT_EQ(NotifyChannel::readLine(newer), "{\"ok\":true,\"message\":\"ping\"}");
    ::close(older);
    ::close(newer);
}

// A request read only after its client hung up is dropped before the
// handler: nothing is done, or stored, for a client told it failed.
TEST_F(SocketNotifyServerTest, DropsARequestWhoseClientHasGone) {
    std::promise<void> firstArrived;
    std::promise<void> release;
    std::mutex mutex;
    std::vector<std::string> handled;
    SocketNotifyServer server(
        socket(), [&](Request request, NotifyServer::Reply reply, NotifyServer::Client) {
            {
                std::lock_guard lock(mutex);
                handled.push_back(request.command);
            }
            // The first holds the serving thread while the next client leaves.
            if (request.command == "ping") {
                firstArrived.set_value();
                release.get_future().wait();
            }
            reply({.ok = true});
        });
    ASSERT_TRUE(server.start());
    std::jthread first([&] { EXPECT_TRUE(ping(5)); });
    firstArrived.get_future().wait();
    const int abandoned = connectTo(socket());
    ASSERT_TRUE(NotifyChannel::writeAll(
        NotifyChannel::encodeLine(Request{"set", "stale", 0, "build"}), abandoned));
    ::close(abandoned);
    release.set_value();
    first.join();

    auto later = NotifyClient::send({"screen.list", "", 0, std::nullopt}, socket().string(), 5);
    EXPECT_TRUE(later);
    std::lock_guard lock(mutex);
    EXPECT_EQ(handled, (std::vector<std::string>{"ping", "screen.list"}));
}

// CPU the process spends while the test thread sleeps.
std::chrono::nanoseconds processTime() {
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// Lowers the soft limit on descriptors so that `spare` more may be opened.
// Returns the limit to put back.
rlimit leaveRoomFor(int spare) {
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest one free
    ::close(lowestFree);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree + spare);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    return saved;
}

// A client whose connection the server holds is served, and the server's
// end closed. Its own end stays open: closing it would make room.
void servePing(int fd) {
    ASSERT_TRUE(NotifyChannel::writeAll(NotifyChannel::encodeLine(kPing), fd));
    EXPECT_EQ(NotifyChannel::readLine(fd), "{\"ok\":true,\"message\":\"ping\"}");
    char end = 0;
    EXPECT_EQ(::read(fd, &end, 1), 0);
}

// Without a descriptor to accept with, the server rests instead of trying
// again at once, and serves the waiting client once descriptors come back.
// Accepting fails so whenever descriptors run out, even with nobody waiting:
// that is no reason to let a connection go.
TEST_F(SocketNotifyServerTest, RestsWhileOutOfDescriptors) {
    SocketNotifyServer server(socket(), echo(), {.deadlineSeconds = 600});
    ASSERT_TRUE(server.start());
    sockaddr_un address;
    NotifyChannel::makeAddress(socket().string(), address);
    auto connect = [&](int fd) {
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    };
    // Made while there is room.
    int silent = 0, probe = 0, last = 0, next = 0;
    for (int* fd : {&silent, &probe, &last, &next}) {
        *fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        NotifyChannel::setTimeouts(*fd, 5);
    }

    // Room for two: a silent one is held, the probe served after it. The
    // last takes the probe's place, and accepting then finds no room with
    // nobody waiting: the silent one stays.
    rlimit saved = leaveRoomFor(2);
    connect(silent);
    connect(probe);
    servePing(probe);
    connect(last);
    servePing(last);
    servePing(silent);

    // No room at all for the next.
    leaveRoomFor(0);
    connect(next);
    // A measuring window, not a wait for an event: a loop that retries at
    // once burns it whole.
    const auto before = processTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto spent = processTime() - before;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LT(spent, std::chrono::milliseconds(100))
        << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms of CPU";
    servePing(next);
    for (int fd : {silent, probe, last, next}) ::close(fd);
}

// Each dripper sends the start of a request a byte at a time.
std::vector<int> connectDrippers(const std::filesystem::path& socket, size_t count) {
    std::vector<int> drippers;
    for (size_t i = 0; i < count; ++i) drippers.push_back(connectTo(socket));
    return drippers;
}

bool drip(int fd, char byte) {
    return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
}

TEST_F(SocketNotifyServerTest, SlowClientsHoldNoOneUp) {
    SocketNotifyServer server(socket(), echo(), {.deadlineSeconds = 600});
    ASSERT_TRUE(server.start());
    const std::string line = NotifyChannel::encodeLine(kPing);
    auto drippers = connectDrippers(socket(), 20);
    for (size_t at = 0; at < 3; ++at) {
        for (int fd : drippers) ASSERT_TRUE(drip(fd, line[at]));
        auto set = NotifyClient::send({"set", "passing", 0, "build"}, socket().string(), 30);
        ASSERT_TRUE(set) << set.error().description();
        EXPECT_EQ(*set, (Reply{.ok = true, .message = "set"}));
    }
    for (int fd : drippers) {
        ASSERT_TRUE(NotifyChannel::writeAll(line.substr(3), fd));
        EXPECT_EQ(NotifyChannel::readLine(fd), "{\"ok\":true,\"message\":\"ping\"}");
        ::close(fd);
    }
}

TEST_F(SocketNotifyServerTest, CutsARequestThatDoesNotArriveWholeInTime) {
    SocketNotifyServer server(socket(), echo(), {.deadlineSeconds = 0.3});
    ASSERT_TRUE(server.start());
    auto drippers = connectDrippers(socket(), 20);
    // A byte every 0.1 s, far more often than the deadline, until the server
    // answers each; it would never answer one that a pause between bytes cut.
    size_t gaps = 0;
    size_t cut = 0;
    while (cut < drippers.size() && gaps < 100) {
        std::vector<pollfd> waiting;
        for (int fd : drippers) {
            if (fd < 0) continue;
            drip(fd, '{');
            waiting.push_back({fd, POLLIN, 0});
        }
        ::poll(waiting.data(), waiting.size(), 100);
        ++gaps;
        for (const auto& answered : waiting) {
            if (answered.revents == 0) continue;
            EXPECT_EQ(NotifyChannel::readLine(answered.fd), kNotARequest);
            ::close(answered.fd);
            *std::find(drippers.begin(), drippers.end(), answered.fd) = -1;
            ++cut;
        }
    }
    EXPECT_EQ(cut, drippers.size());
    EXPECT_LT(gaps, 100u);
    for (int fd : drippers)
        if (fd >= 0) ::close(fd);
}

TEST_F(SocketNotifyServerTest, ClosesPeersOfAnotherUserUnanswered) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to another uid needs root";
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    // Opened up by hand, so only the server's own check stands in the way.
    ::chmod(folder().c_str(), 0711);
    ::chmod(home.path().c_str(), 0711);
    ::chmod((home.path() / "run").c_str(), 0711);
    ::chmod(socket().c_str(), 0666);

    const std::string line = NotifyChannel::encodeLine(kPing);
    sockaddr_un address;
    NotifyChannel::makeAddress(socket().string(), address);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls after fork: the server's threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        // The server may have closed before the write: still unanswered.
        [[maybe_unused]] auto sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::_exit(n == 0 || n < 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no uid switch, 11: no connection, 12: answered";
    EXPECT_TRUE(ping());  // its own user is still served
}

TEST_F(SocketNotifyServerTest, ClientTellsTheFailuresApart) {
    EXPECT_EQ(ping().error().kind, ClientKind::notRunning);

    const int silent = bindSocket(socket(), true);
    std::promise<void> clientGaveUp;
    std::thread acceptor([silent, gaveUp = clientGaveUp.get_future()] {
        const int fd = ::accept(silent, nullptr, nullptr);
        char buffer[256];
        [[maybe_unused]] auto n = ::read(fd, buffer, sizeof buffer);
        // Held open, unanswered, until the client has stopped waiting.
        gaveUp.wait();
        ::close(fd);
    });
    EXPECT_EQ(ping(0.1).error().kind, ClientKind::timedOut);
    clientGaveUp.set_value();
    acceptor.join();
    ::close(silent);
    std::filesystem::remove(socket());

    struct Case {
        const char* answer;
        const char* text;
    };
    const Case cases[] = {
        {"", "the app closed the connection without answering"},
        {"{\"ok\":\"yes\"}\n", "the app's answer made no sense: {\"ok\":\"yes\"}"},
        {"\xff{\n", "the app's answer made no sense: \xef\xbf\xbd{"},
    };
    for (const auto& c : cases) {
        const int listener = bindSocket(socket(), true);
        std::thread answerer([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            NotifyChannel::readLine(fd);
            NotifyChannel::writeAll(c.answer, fd);
            ::close(fd);
        });
        auto reply = ping();
        answerer.join();
        ::close(listener);
        std::filesystem::remove(socket());
        ASSERT_FALSE(reply) << c.text;
        EXPECT_EQ(reply.error().kind, ClientKind::failed);
        EXPECT_EQ(reply.error().text, c.text);
    }
}

// The tool sends a request once more when Tarn was busy, and only once.
TEST_F(SocketNotifyServerTest, TheToolAsksOnceMoreWhenTarnIsBusy) {
    const std::string ok = NotifyChannel::encodeLine(Reply{.ok = true});
    const std::string busy = kBusy + "\n";
    const std::string other = NotifyChannel::encodeLine(Reply::failure("the value is empty"));
    struct Case {
        std::vector<std::string> answers;  // one connection each
        Reply reply;
    };
    const Case cases[] = {
        {{ok}, {.ok = true}},
        {{busy, ok}, {.ok = true}},
        {{busy, busy}, Reply::busy()},
        {{other}, Reply::failure("the value is empty")},
    };
    for (const auto& c : cases) {
        const int listener = bindSocket(socket(), true);
        std::thread answerer([&] {
            for (const auto& answer : c.answers) {
                // A tool that does not ask again leaves the test, not the answerer, to fail.
                pollfd asked{listener, POLLIN, 0};
                if (::poll(&asked, 1, 10'000) != 1) return;
                const int fd = ::accept(listener, nullptr, nullptr);
                NotifyChannel::readLine(fd);
                NotifyChannel::writeAll(answer, fd);
                ::close(fd);
            }
        });
        auto reply = NotifyClient::ask({"set", "", 0, "build"}, socket().string(), 5);
        answerer.join();
        pollfd more{listener, POLLIN, 0};
        EXPECT_EQ(::poll(&more, 1, 0), 0) << "asked a third time";
        ::close(listener);
        std::filesystem::remove(socket());
        ASSERT_TRUE(reply) << reply.error().description();
        EXPECT_EQ(*reply, c.reply);
    }
}

// More processes than places, each holding one connection that asks again
// the moment it is answered: a newcomer is never the one let go, and its
// request is handed over first.
TEST_F(SocketNotifyServerTest, ProcessesOutnumberingThePlacesDenyNoNewcomer) {
    WorkerHandler worker;
    SocketNotifyServer server(socket(), worker.handler(),
                              {.deadlineSeconds = 600, .maxHeld = 32, .maxAtWork = 4});
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<FloodProcess>> floods;
    for (size_t i = 0; i < 40; ++i) {
        floods.push_back(std::make_unique<FloodProcess>(TARN_FLOOD_PROGRAM, socket(), 1, "ping"));
        ASSERT_TRUE(floods.back()->ready()) << i;
    }
    // Each from a process of its own, as `tarn` runs.
    const std::string set = NotifyChannel::encodeLine(Request{"set", "passing", 0, "build"});
    for (int i = 0; i < 20; ++i) {
        std::vector<int> newcomer{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        NotifyChannel::setTimeouts(newcomer[0], 30);
        connectFromChildren(socket(), newcomer, 1, set);
        EXPECT_EQ(NotifyChannel::readLine(newcomer[0]), "{\"ok\":true,\"message\":\"set\"}") << i;
        ::close(newcomer[0]);
    }
}

// Thousands of connections that sent one byte and are sent again the
// moment they are let go, more than there are places: a request is read
// and answered for what it is.
TEST_F(SocketNotifyServerTest, ThousandsOfOneByteConnectionsHoldNoRequestUp) {
    constexpr size_t kEach = 3000;
    // Both floods' ends, the server's 4,096 and room to spare.
    DescriptorRoom room(2 * kEach + 4096 * 2 + 256);
    ASSERT_EQ(room.problem(), "");
    // The app's own deadlines, which a server falling behind misses.
    SocketNotifyServer server(socket(), echo());
    ASSERT_TRUE(server.start());
    FloodProcess first(TARN_FLOOD_PROGRAM, socket(), kEach, "--one-byte");
    FloodProcess second(TARN_FLOOD_PROGRAM, socket(), kEach, "--one-byte");
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    for (int i = 0; i < 10; ++i) {
        auto set = NotifyClient::send({"set", "passing", 0, "build"}, socket().string(), 30);
        ASSERT_TRUE(set) << i << ": " << set.error().description();
        EXPECT_EQ(*set, (Reply{.ok = true, .message = "set"}))
            << i << ": " << set->message.value_or("");
    }
}

// Snapshots of more processes than the handler has places, waiting on a
// device that never answers, wait at the app: the handler's places stay
// free, and a newcomer is answered at once.
TEST_F(SocketNotifyServerTest, SnapshotsOnASilentDeviceTakeNoPlaceAtTheHandler) {
    WorkerHandler worker(/*snapshotsWaitAtApp=*/true);
    SocketNotifyServer server(socket(), worker.handler(), {.maxAtWork = 16});
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<FloodProcess>> snapshots;
    for (size_t i = 0; i < 20; ++i) {
        snapshots.push_back(
            std::make_unique<FloodProcess>(TARN_FLOOD_PROGRAM, socket(), 1, "snapshot"));
        ASSERT_TRUE(snapshots.back()->ready()) << i;
    }
    ASSERT_EQ(worker.waitForSilent(20), 20u);
    for (const auto& request : {Request{"set", "passing", 0, "build"}, kPing}) {
        auto reply = NotifyClient::send(request, socket().string(), 30);
        ASSERT_TRUE(reply) << request.command << ": " << reply.error().description();
        EXPECT_EQ(*reply, (Reply{.ok = true, .message = request.command}));
    }
}

// Lines the server logs, as they come.
class LoggedLines {
public:
    LoggedLines() {
        setLogSink([this](LogLevel, std::string_view, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
            changed_.notify_all();
        });
    }
    ~LoggedLines() { setLogSink({}); }
    // Whether a line starting with `start` came within 30 s.
    bool waitFor(std::string_view start) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::ranges::any_of(lines_,
                                       [&](const std::string& l) { return l.starts_with(start); });
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Waiting for clients may fail: the server says why and serves again, and
// when it keeps failing it closes the listener, so that clients hear Tarn
// is not running rather than waiting for an answer.
TEST_F(SocketNotifyServerTest, SaysWhyWaitingFailedAndServesAgainOrLetsTheListenerGo) {
    LoggedLines logged;
    std::atomic<int> failures{1};
    SocketNotifyServer server(socket(), echo(), {}, [&](pollfd* fds, nfds_t count, int timeout) {
        if (failures > 0) {
            --failures;
            errno = ENOMEM;
            return -1;
        }
        return ::poll(fds, count, timeout);
    });
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(logged.waitFor("waiting for `tarn` clients failed: Cannot allocate memory"));
    auto pong = ping(30);
    ASSERT_TRUE(pong) << pong.error().description();
    EXPECT_TRUE(logged.waitFor("serving `tarn` again after 1 failed waits"));

    failures = INT_MAX;
    auto cut = ping(30);  // wakes it to fail
    EXPECT_TRUE(logged.waitFor("waiting for `tarn` clients keeps failing"));
    EXPECT_EQ(ping(30).error().kind, ClientKind::notRunning);
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socket()));
}

}  // namespace
}  // namespace tarn
