// The texts the device manager moves on every second (the call time, the Now
// Playing position) and the clock's minute, on the real Qt scheduler for
// eleven seconds: each second's text is sent once and none is skipped.
#include <QCoreApplication>
#include <QTimer>
#include <thread>

#include "device_test_fixture.h"
#include "pages/call_page.h"
#include "pages/clock_pages.h"
#include "pages/now_playing_page.h"
#include "platform/linux/qt_scheduler.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// The Qt scheduler with a wall clock that runs with the monotonic one, whole
// seconds on whole seconds. Qt's coarse timers gather on the monotonic
// clock's whole seconds, so a test can put the seconds of a text just past
// them, where an early timer shows the second before.
class SteadyWallScheduler : public Scheduler {
public:
    static constexpr WallTime kMinute{std::chrono::minutes(30'000'000)};
    MonoTime now() const override { return qt_.now(); }
    WallTime wallNow() const override {
        return WallTime(
            std::chrono::duration_cast<WallTime::duration>(qt_.now().time_since_epoch() + offset_));
    }
    void post(std::function<void()> fn) override { qt_.post(std::move(fn)); }
    TaskHandle after(Duration delay, std::function<void()> fn) override {
        return qt_.after(delay, std::move(fn));
    }
    TaskHandle every(Duration interval, std::function<void()> fn) override {
        return qt_.every(interval, std::move(fn));
    }

    // Sleeps until a little past a whole second (on a busy machine, again at
    // the next one or two when the sleep overran) and sets the wall clock five
    // seconds before a whole minute there; returns that second.
    WallTime nextWholeSecond() {
        for (int tries = 1;; ++tries) {
            const auto sinceSecond = now().time_since_epoch() % 1s;
            std::this_thread::sleep_for(1s + 2ms - sinceSecond);
            const Duration steady = now().time_since_epoch();
            if (steady % 1s >= 10ms && tries < 3) continue;
            offset_ =
                kMinute.time_since_epoch() - 5s - std::chrono::floor<std::chrono::seconds>(steady);
            return kMinute - 5s;
        }
    }

private:
    QtScheduler qt_;
    Duration offset_{};
};

// A manager on fakes and the scheduler above, linked to a port that
// acknowledges every frame and keeps the texts it set.
struct LinkedManager {
    explicit LinkedManager(Scheduler& scheduler) {
        services.mainScheduler = &scheduler;
        manager = std::make_unique<DeviceManager>(services.make(), false);
        manager->screensaverControl().fields().screensaver.isEnabled = false;
        auto made = std::make_unique<FakeFramePort>();
        port = made.get();
        port->onWrite = [this, &scheduler](const Frame& frame) {
            if (const auto* patch = frame.get<PatchPayload>())
                for (const PatchOp& op : patch->ops)
                    if (const auto* text = std::get_if<PatchOp::SetText>(&op.op))
                        texts[text->id].push_back(text->text);
            scheduler.post([this, seq = frame.sequence()] {
                if (!manager->link().takeHeartbeatAck(seq)) manager->link().handleAck(seq);
            });
        };
        manager->fields().serialPort = std::move(made);
        HelloPayload hello;
        hello.pv = TarnUSB::protocolVersion;
        manager->fields().state.value = ConnectionState::Connected{port->path(), hello};
    }

    FakeDeviceServices services;
    std::unique_ptr<DeviceManager> manager;
    FakeFramePort* port = nullptr;
    std::map<uint32_t, std::vector<std::string>> texts;
};

TEST(OneSecondTexts, EachSecondIsSentOnceOnTheRealScheduler) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    SteadyWallScheduler scheduler;

    LinkedManager call(scheduler);
    LinkedManager playing(scheduler);
    call.manager->teamsCall().state.inCall = true;
    NowPlayingUpdates::Fields& track = playing.manager->nowPlayingUpdates().fields();
    track.nowPlaying.title = "Song";
    track.nowPlaying.isPlaying = true;
    track.nowPlaying.duration = 300;
    track.nowPlaying.elapsed = 20;
    playing.manager->navigator().fields().activeScreen = S::nowPlaying();

    // Just past a whole second: the call time's first sleep, a little over a
    // second, runs on a coarse timer, which gathers on whole seconds. The
    // call's seconds and the track's begin 1 ms past them, so an early
    // timer shows the second before, a late one the second after.
    const WallTime second = scheduler.nextWholeSecond();
    const WallTime since = second - 3s + 1ms;
    call.manager->teamsCall().state.since = since;
    call.manager->teamsCallChanged();
    const WallTime shown = scheduler.wallNow();
    track.playbackSample = NowPlayingUpdates::PlaybackSample{
        20 + std::chrono::duration<double>(shown - (second + 1ms)).count(), shown};
    playing.manager->refreshScreen();

    auto quit = scheduler.after(11s, [&] { app.quit(); });
    QTimer::singleShot(30000, &app, [&] { app.exit(1); });
    ASSERT_EQ(app.exec(), 0);

    // Consecutive seconds from the page's own, each once.
    const auto& callTexts = call.texts[NodeId::callTitle];
    ASSERT_GE(callTexts.size(), 10u);
    std::vector<std::string> callRun;
    for (size_t i = 0; i < callTexts.size(); ++i) {
        const auto at = since + std::chrono::seconds(3 + static_cast<int>(i));
        callRun.push_back(ScreenBuilder::callTitleLine(call.manager->teamsCall().state,
                                                       ScreenBuilder::callTimerText(since, at)));
    }
    EXPECT_EQ(callTexts, callRun);

    const auto& positions = playing.texts[NodeId::nowPlayingElapsed];
    ASSERT_GE(positions.size(), 10u);
    std::vector<std::string> positionRun;
    for (size_t i = 0; i < positions.size(); ++i)
        positionRun.push_back(NowPlayingState::formatTime(20 + static_cast<double>(i)));
    EXPECT_EQ(positions, positionRun);

    // The page's minute and the one that began on the way, once on each page.
    const WallTime minute = second + 5s;
    const std::vector<std::string> clock{ScreenBuilder::timeText(minute - 1min),
                                         ScreenBuilder::timeText(minute)};
    EXPECT_EQ(call.texts[*call.manager->pages().page(S::Kind::call).clockNode()], clock);
    EXPECT_EQ(playing.texts[*playing.manager->pages().page(S::Kind::nowPlaying).clockNode()],
              clock);
}

}  // namespace
}  // namespace tarn
