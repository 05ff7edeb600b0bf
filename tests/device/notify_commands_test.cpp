/*
 * Runs the notify channel end to end: clients write requests to a Unix socket, a DeviceManager
 * serves them through SocketNotifyServer, and the tests check replies, pushed values and log
 * lines. The manager's main-thread work waits in a fake scheduler until a test runs it. A client
 * that waits for its answer therefore has to sit on another thread while the test's own thread
 * keeps the scheduler going. The tests about a second copy, a blocked path and a departed client
 * turn on what happens when that work is held back or the socket path is already taken.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include "cli/notify_client.h"
#include "cli/socket_notify_server.h"
#include "device/device_manager.h"
#include "support/fake_device_services.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using NotifyChannel::Reply;
using NotifyChannel::Request;

// A device manager serving the channel on a real socket in a private folder.
struct ServedManager {
    explicit ServedManager(const std::filesystem::path& socket) {
        auto services = fakes.make();
        // The path is captured by value because the manager calls this factory again after the
        // constructor has returned, when it retries a socket that was taken.
        services.makeNotifyServer = [socket](NotifyServer::Handler handler) {
            return std::make_unique<SocketNotifyServer>(socket, std::move(handler));
        };
        manager = std::make_unique<DeviceManager>(std::move(services), true);
    }
    // Counts exact matches, so a test can tell one line from a line repeated at each retry.
    size_t logged(std::string_view text) const {
        const auto& events = manager->diagnostics().events();
        return std::count_if(events.begin(), events.end(),
                             [&](const LogEntry& entry) { return entry.text == text; });
    }
    // Sends from another thread while this one runs the main-thread work.
    Result<Reply, NotifyClient::Failure> send(const Request& request,
                                              const std::filesystem::path& socket) {
        // The lambda borrows request and socket; both outlive it, since this function does not
        // return before the future is ready.
        auto reply = std::async(std::launch::async,
                                [&] { return NotifyClient::send(request, socket.string(), 5); });
        while (reply.wait_for(1ms) != std::future_status::ready) fakes.scheduler.runPending();
        return reply.get();
    }

    // Declared before manager and so destroyed after it: the manager's services come from these
    // fakes.
    FakeDeviceServices fakes;
    std::unique_ptr<DeviceManager> manager;
};

constexpr std::string_view kAnotherCopy =
    "Notifications: another copy of Tarn is listening for `tarn`; trying again until it quits";
constexpr std::string_view kLetGo =
    "Notifications: listening for `tarn` now that the other copy of Tarn has let go";

class NotifyCommandsTest : public ::testing::Test {
protected:
    std::filesystem::path socket() const { return home.path() / "Tarn" / "tarn.sock"; }
    TempDir home;
};

TEST_F(NotifyCommandsTest, AnswersPingOnTheMainThreadAndNamesUnknownWords) {
    ServedManager served(socket());
    ASSERT_NE(served.manager->notifyServer(), nullptr);
    auto pong = served.send({"ping", "", 1}, socket());
    ASSERT_TRUE(pong) << pong.error().description();
    EXPECT_EQ(*pong, (Reply{.ok = true, .lines = std::vector<std::string>{"Tarn is running"}}));

    // Commands are case-sensitive, and the refusal quotes the word as it was sent.
    auto unknown = served.send({"Ping", "", 1}, socket());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown,
              (Reply{.ok = false, .message = "this version of Tarn does not know \"Ping\""}));
}

// Scripts that push values all at once, as a shell loop with "&" does.
TEST_F(NotifyCommandsTest, AnswersAndKeepsEveryValuePushedAtOnce) {
    ServedManager served(socket());
    std::vector<std::future<Result<Reply, NotifyClient::Failure>>> calls;
    for (int i = 1; i <= 200; ++i)
        calls.push_back(std::async(std::launch::async, [&, i] {
            // The 200 calls share 20 keys, ten calls to each: 7, 27, ... 187 all write k7.
            const Request set{"set", "v" + std::to_string(i), 0, "k" + std::to_string(i % 20)};
            return NotifyClient::send(set, socket().string(), 30);
        }));
    // Calls are awaited in launch order, but runPending may serve them in another; a later call
    // that finishes early just keeps its result in its future.
    for (auto& call : calls) {
        while (call.wait_for(1ms) != std::future_status::ready) served.fakes.scheduler.runPending();
        auto reply = call.get();
        ASSERT_TRUE(reply) << reply.error().description();
        EXPECT_TRUE(reply->ok);
    }
    // Checks keys and not values, because the threads race and which of a key's ten values lands
    // last is not fixed.
    const auto& stored = served.manager->pushedValues().entries();
    EXPECT_EQ(stored.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(stored.contains("k" + std::to_string(k))) << k;
}

TEST_F(NotifyCommandsTest, ASecondCopyWaitsForTheFirstToLetGo) {
    auto first = std::make_unique<ServedManager>(socket());
    ASSERT_NE(first->manager->notifyServer(), nullptr);

    // The first copy's main thread is not running here, so its ping times
    // out: a busy copy still holds the socket.
    ServedManager second(socket());
    EXPECT_EQ(second.manager->notifyServer(), nullptr);
    EXPECT_EQ(second.logged(kAnotherCopy), 1u);
    // However often the second copy tries within these 5 s, the waiting line must stay at one.
    second.fakes.scheduler.advance(5s);
    EXPECT_EQ(second.manager->notifyServer(), nullptr);
    EXPECT_EQ(second.logged(kAnotherCopy), 1u);
    EXPECT_EQ(second.logged(kLetGo), 0u);

    // Destroying the first manager has to remove the socket file too; the second then takes over
    // by its own retry, without being rebuilt.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(socket()));
    second.fakes.scheduler.advance(5s);
    ASSERT_NE(second.manager->notifyServer(), nullptr);
    EXPECT_EQ(second.logged(kLetGo), 1u);
    EXPECT_TRUE(second.send({"ping", "", 1}, socket()));
}

TEST_F(NotifyCommandsTest, LogsWhyItCannotListen) {
    std::filesystem::create_directories(socket());  // a folder where the socket goes
    ServedManager served(socket());
    EXPECT_EQ(served.manager->notifyServer(), nullptr);
    EXPECT_EQ(served.logged("Notifications: could not listen for `tarn notify`: " +
                            socket().string() + " is not this user's socket; it is left alone"),
              1u);
    served.fakes.scheduler.advance(10s);
    EXPECT_EQ(served.manager->notifyServer(), nullptr);
}

// A client that stops waiting before the main thread comes to its request
// was told it failed: nothing is stored for it.
TEST_F(NotifyCommandsTest, StoresNothingForAClientThatHasGone) {
    ServedManager served(socket());
    // The manager may have timers of its own pending, so the request is recognised by the count
    // rising above this baseline.
    const size_t idle = served.fakes.scheduler.pendingCount();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    NotifyChannel::makeAddress(socket().string(), address);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Written by hand and not through NotifyClient, so that the connection can be closed without
    // waiting for the answer.
    ASSERT_TRUE(
        NotifyChannel::writeAll(NotifyChannel::encodeLine(Request{"set", "late", 0, "k"}), fd));
    // Handed to the main thread, which has not run it yet.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Waits in real time, as the request arrives outside virtual time. Calling runPending here
    // would carry out the request before the client has gone.
    while (served.fakes.scheduler.pendingCount() == idle &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(served.fakes.scheduler.pendingCount(), idle);
    ::close(fd);
    served.fakes.scheduler.runPending();
    EXPECT_FALSE(served.manager->pushedValues().entries().contains("k"));

    // The same key from a client that stays is stored, so the absence above is due to the closed
    // connection.
    EXPECT_TRUE(served.send({"set", "kept", 0, "k"}, socket()));
    EXPECT_TRUE(served.manager->pushedValues().entries().contains("k"));
}

}  // namespace
}  // namespace tarn
