// The sound server connection: where it watches for the server's socket, and
// a PulseAudio server of the test's own that starts after the connection
// began, found as soon as its socket appears.
#include "platform/linux/pulse_connection.h"

#include <gtest/gtest.h>
#include <pulse/subscribe.h>
#include <stdlib.h>

#include <atomic>

#include "platform/linux/inotify_folder_watcher.h"
#include "support/fake_descriptor_watcher.h"
#include "support/process_checks.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

TEST(PulseConnection, WatchesTheFolderWhereTheServersSocketAppears) {
    struct Case {
        const char* server;
        const char* runtimePath;
        const char* xdgRuntimeDir;
        std::optional<std::filesystem::path> folder;
    } cases[] = {
        {nullptr, nullptr, "/run/user/1000", "/run/user/1000/pulse"},
        {"", "", "/run/user/1000", "/run/user/1000/pulse"},
        {nullptr, "/tmp/pulse-rt", "/run/user/1000", "/tmp/pulse-rt"},
        {"unix:/tmp/t/native", "/tmp/pulse-rt", "/run/user/1000", "/tmp/t"},
        {"/tmp/t/native", nullptr, nullptr, "/tmp/t"},
        {"{0123abcd}unix:/run/user/1000/pulse/native", nullptr, nullptr, "/run/user/1000/pulse"},
        {"tcp:localhost:4713 unix:/tmp/t/native", nullptr, nullptr, "/tmp/t"},
        // A server named only over the network: nothing on this disk to watch.
        {"tcp:sound.local", nullptr, "/run/user/1000", std::nullopt},
        {"{abc", nullptr, "/run/user/1000", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "relative", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pulseSocketFolder(c.server, c.runtimePath, c.xdgRuntimeDir), c.folder)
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
