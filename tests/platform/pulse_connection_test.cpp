// The sound server connection: where it watches for the server's socket, a
// PulseAudio server of the test's own that starts after the connection began,
// found as soon as its socket appears, and the tries while the process is out
// of descriptors.
#include "platform/linux/pulse_connection.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pulse/subscribe.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "base/log.h"
#include "platform/linux/inotify_folder_watcher.h"
#include "support/fake_descriptor_watcher.h"
#include "support/process_checks.h"
#include "support/pulse_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

TEST(PulseConnection, WatchesForTheServersSocket) {
    struct Case {
        const char* server;
        const char* runtimePath;
        const char* xdgRuntimeDir;
        std::optional<std::filesystem::path> socket;
    } cases[] = {
        {nullptr, nullptr, "/run/user/1000", "/run/user/1000/pulse/native"},
        {"", "", "/run/user/1000", "/run/user/1000/pulse/native"},
        {nullptr, "/tmp/pulse-rt", "/run/user/1000", "/tmp/pulse-rt/native"},
        {"unix:/tmp/t/native", "/tmp/pulse-rt", "/run/user/1000", "/tmp/t/native"},
        {"/tmp/t/sound", nullptr, nullptr, "/tmp/t/sound"},
        {"{0123abcd}unix:/run/user/1000/pulse/native", nullptr, nullptr,
         "/run/user/1000/pulse/native"},
        {"tcp:localhost:4713 unix:/tmp/t/native", nullptr, nullptr, "/tmp/t/native"},
        // A server named only over the network: nothing on this disk to watch.
        {"tcp:sound.local", nullptr, "/run/user/1000", std::nullopt},
        {"{abc", nullptr, "/run/user/1000", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "relative", std::nullopt},
        {nullptr, "relative", nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pulseServerSocket(c.server, c.runtimePath, c.xdgRuntimeDir), c.socket)
            << (c.server ? c.server : "(none)") << " " << (c.xdgRuntimeDir ? c.xdgRuntimeDir : "");
}

TEST(PulseConnection, ConnectsAsSoonAsALaterServersSocketAppears) {
    TempDir dir;
    // Made by the server's first start, as $XDG_RUNTIME_DIR/pulse is.
    const auto folder = dir.path() / "pulse";
    struct ServerNamed {
        explicit ServerNamed(const std::string& address) {
            ::setenv("PULSE_SERVER", address.c_str(), 1);
        }
        ~ServerNamed() { ::unsetenv("PULSE_SERVER"); }
    } named("unix:" + (folder / "native").string());
    FakeDescriptorWatcher mainLoop;
    std::atomic<int> told = 0;
    // Tries an hour apart: only the socket's appearing can find the server.
    PulseConnection connection("tarn-test",
                               {.firstRetry = 1h,
                                .lastRetry = 1h,
                                .watchFolder = InotifyFolderWatcher::factory(mainLoop)});
    connection.listen(PA_SUBSCRIPTION_MASK_SINK, [&] { ++told; });
    EXPECT_EQ(mainLoop.watchCount(), 1u);
    auto connected = [&] { return PulseConnection::Lock(connection).context() != nullptr; };

    std::filesystem::create_directory(folder);
    PulseServer server(folder);
    if (!server.start()) GTEST_SKIP() << "no pulseaudio to run a private sound server";
    // The main loop sees the folder and the socket come.
    mainLoop.notifyAll();
    EXPECT_TRUE(waitFor(connected));
    EXPECT_GT(told, 0);
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// Takes every descriptor the process may still open but `spare` while it lives.
class DescriptorsTaken {
public:
    explicit DescriptorsTaken(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // A few thousand are enough to fill; a limit of a million is not filled in passing.
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 4096);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
        for (int i = 0; i < spare && !taken_.empty(); ++i) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    ~DescriptorsTaken() {
        for (int fd : taken_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// What is written to standard error (where libpulse logs) goes to a file while it lives.
class StandardErrorTo {
public:
    explicit StandardErrorTo(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardErrorTo() { restore(); }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    // Lines that name the want of descriptors.
    int linesOutOfDescriptors() const {
        std::ifstream in(file_);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("Too many open files") != std::string::npos ? 1 : 0;
        return count;
    }

private:
    std::filesystem::path file_;
    int saved_ = -1;
};

// Out of descriptors, a failing try makes and removes the socket's folder
// itself (libpulse's secure folder check): the connection must not take that
// for a server coming, try again at once and spin, nor log each failure.
TEST(PulseConnection, OutOfDescriptorsItNeitherSpinsNorRepeatsItselfAndThenFindsTheServer) {
    TempDir dir;
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", std::nullopt);
    environment.set("PULSE_RUNTIME_PATH", std::nullopt);
    environment.set("XDG_RUNTIME_DIR", dir.path().string());
    // The connection's lines, which it logs from its loop thread.
    struct SoundLines {
        SoundLines()
            : previous(setLogSink([this](LogLevel, std::string_view category, std::string_view m) {
                  std::lock_guard guard(lock);
                  if (category == "sound") lines.emplace_back(m);
              })) {}
        ~SoundLines() { setLogSink(previous); }
        std::vector<std::string> taken() {
            std::lock_guard guard(lock);
            return lines;
        }
        std::mutex lock;
        std::vector<std::string> lines;
        LogSink previous;
    } sound;
    FakeDescriptorWatcher mainLoop;
    // Tries an hour apart: every try below is one the test or the folder asked for.
    PulseConnection connection("tarn-test",
                               {.firstRetry = 1h,
                                .lastRetry = 1h,
                                .watchFolder = InotifyFolderWatcher::factory(mainLoop)});
    auto connected = [&] { return PulseConnection::Lock(connection).context() != nullptr; };
    StandardErrorTo captured(dir.path() / "stderr.txt");
    {
        // One descriptor to spare: libpulse gets its memory pool, then fails
        // to open the folder it just made, and removes it.
        std::optional<DescriptorsTaken> taken;
        {
            PulseConnection::Lock still(connection);  // no try halfway through
            taken.emplace(1);
        }
        connection.retryNow();
        for (int turn = 0; turn < 50; ++turn) mainLoop.notifyAll();
        taken.reset();
        {
            PulseConnection::Lock still(connection);
            taken.emplace(0);
        }
        for (int turn = 0; turn < 3; ++turn) connection.retryNow();
        mainLoop.notifyAll();
    }
    captured.restore();
    // One try's worth (the secure folder and the socket), not one a turn of the main loop.
    EXPECT_LE(captured.linesOutOfDescriptors(), 2);
    EXPECT_THAT(sound.taken(),
                ::testing::ElementsAre("Cannot reach the sound server: Connection refused",
                                       "Cannot reach the sound server: Too many open files"));

    // With descriptors again, a server whose socket appears is found at once.
    std::filesystem::create_directories(dir.path() / "pulse");
    PulseServer server(dir.path() / "pulse");
    ASSERT_TRUE(server.start());
    mainLoop.notifyAll();
    EXPECT_TRUE(waitFor(connected));
}

}  // namespace
}  // namespace tarn
