// Covers behind http addresses, fetched by the adapter program from a
// loopback server on the test's event loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media/now_playing_adapter.h"
#include "session_fixture.h"
#include "support/loopback_http_server.h"

namespace tarn {
namespace {

TEST(ArtworkOverHttp, ACoverIsFetchedWithinItsTimeAndSize) {
    int argc = 0;
    auto app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, nullptr);
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    const std::string cover = "\x89PNG cover bytes";
    LoopbackServer server([&](QTcpSocket* socket, const SeenRequest& request) {
        if (request.path == "/cover.png") LoopbackServer::reply(socket, 200, cover);
        if (request.path == "/missing.png") LoopbackServer::reply(socket, 404, "not here");
        if (request.path == "/huge.png")
            LoopbackServer::reply(socket, 200, std::string(8 * 1024 * 1024 + 1, 'x'));
        // "/silent.png" is never answered.
    });
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());

    struct Case {
        std::string path;
        std::optional<std::string> artwork;
    };
    const Case cases[] = {{"/cover.png", cover},
                          {"/missing.png", std::nullopt},
                          {"/huge.png", std::nullopt},
                          {"/silent.png", std::nullopt}};
    for (const auto& c : cases) {
        ASSERT_TRUE(player.set(R"({"status":"Playing","title":"T","artUrl":")" +
                               server.url(c.path) + "\"}"));
        // The server answers on this thread while the adapter runs on another.
        AdapterRun run;
        std::atomic<bool> done = false;
        std::thread adapter([&] {
            run = runAdapter(bus.address(), NowPlayingAdapter::getArguments(true));
            done = true;
        });
        // A silent server is given up on after the loader's own time-out; one
        // that held the adapter for ever would outlast this far wider deadline,
        // which only a loaded machine starting a sanitizer build comes near.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(done) << c.path << ": the adapter still waits for its cover";
        adapter.join();

        ASSERT_EQ(run.status, 0) << c.path;
        auto current = NowPlayingAdapter::parseOutput(run.output, WallTime{});
        ASSERT_TRUE(current.item) << c.path;
        std::optional<std::string> artwork;
        if (current.item->artwork)
            artwork.emplace(current.item->artwork->begin(), current.item->artwork->end());
        EXPECT_EQ(artwork, c.artwork) << c.path;
    }
}

}  // namespace
}  // namespace tarn
