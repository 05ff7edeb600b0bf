/*
 * Runs the emulator behind a pseudo-terminal and talks to it through the app's own serial port,
 * COBS coding and frame parser. App stands for the app's side: its callbacks collect frames,
 * dropped input and closes under one mutex, and the tests wait on a condition variable for them.
 * The device is reached only through calls such as call and waitUntil, and the tests follow a
 * greeting, an exchange of frames, an unplug and a second plug.
 */
#include "emulator/pty_emulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "link/cobs.h"
#include "link/frame_parser.h"
#include "link/serial_port.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace tarn {
namespace {

// The app's side: a serial port on the emulator's link whose reader thread
// feeds the app's frame parser.
struct App {
    // Guards the parser and the three lists below, which the port's callbacks change while the
    // test reads them.
    std::mutex mutex;
    std::condition_variable changed;
    FrameParser parser;
    std::vector<Frame> frames;
    std::vector<std::string> dropped;
    std::vector<std::optional<std::string>> closes;
    // Declared last, so it is destroyed first, while the mutex and lists its callbacks use still
    // exist.
    SerialPort port;

    explicit App(const std::string& path) : port(path) {
        port.onData = [this](std::vector<uint8_t> chunk) {
            std::lock_guard guard(mutex);
            for (auto& event : parser.feed(chunk)) {
                if (auto* frame = std::get_if<Frame>(&event))
                    frames.push_back(*frame);
                else
                    dropped.push_back(std::get<FrameParser::Dropped>(event).reason);
            }
            changed.notify_all();
        };
        port.onClose = [this](std::optional<std::string> error) {
            std::lock_guard guard(mutex);
            closes.push_back(std::move(error));
            changed.notify_all();
        };
    }
    void send(uint16_t q, Frame::Payload payload) {
        // COBS output contains no zero byte, so the zero added next marks the end of the frame.
        // The payload must be one that encodes, since the result is dereferenced unchecked.
        std::vector<uint8_t> wire = Cobs::encode(*Frame{q, std::move(payload)}.encode());
        wire.push_back(0);
        port.write(wire);
    }
    // The predicate runs with the mutex held, so it has to read the lists directly; calling
    // framesOf in it would lock the same mutex twice. Returns false if the predicate still fails
    // after five seconds.
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, pred);
    }
    std::vector<Frame> framesOf(MessageType type) {
        std::lock_guard guard(mutex);
        std::vector<Frame> matching;
        for (const auto& frame : frames)
            if (frame.messageType() == type) matching.push_back(frame);
        return matching;
    }
};

class PtyEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarn-emulator-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        link = (dir / "device").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string link;
};

TEST_F(PtyEmulatorTest, CarriesFramesBothWaysThroughTheAppsCodecs) {
    EmulatorOptions options;
    options.firmware = "0.5.2";
    auto emulator = PtyEmulator::start(link, options);
    ASSERT_TRUE(emulator.ok()) << emulator.error();
    PtyEmulator& device = **emulator;
    App app(link);
    app.port.open();

    ASSERT_TRUE(app.waitFor([&] { return !app.frames.empty(); }));
    EXPECT_EQ(app.framesOf(MessageType::hello).at(0).get<HelloPayload>()->fw, "0.5.2");

    app.send(7, HelloAckPayload{1, true, "OK"});
    app.send(8, HidEmitPayload{HidReport::keyboard, 8, {4}});
    // The HID frame was sent last, so once its report shows, the acknowledgement before it has
    // been received too.
    ASSERT_TRUE(
        device.waitUntil([](const EmulatedDevice& d) { return d.hidReports().size() == 1; }));
    // The lambda returns by value, so the test examines a copy and not the device's live list.
    auto received = device.call([](EmulatedDevice& d) { return d.received(); });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].frame, (Frame{7, HelloAckPayload{1, true, "OK"}}));
    EXPECT_EQ(received[1].frame, (Frame{8, HidEmitPayload{HidReport::keyboard, 8, {4}}}));
    EXPECT_LE(received[0].at, received[1].at);

    device.call([](EmulatedDevice& d) {
        // In COBS a leading 0x05 promises four more bytes, but one follows before the zero, so the
        // parser drops this. It goes out ahead of the tap, so the drop is recorded by the time the
        // touches arrive.
        d.sendGarbage(std::vector<uint8_t>{0x05, 0x11, 0x00});
        d.tap(240, 160);
    });
    ASSERT_TRUE(app.waitFor([&] { return app.frames.size() >= 5; }));  // hello, 2 acks, 2 touches
    auto touches = app.framesOf(MessageType::touch);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(*touches[0].get<TouchPayload>(), (TouchPayload{240, 160, TouchPhase::down}));
    EXPECT_EQ(touches[1].get<TouchPayload>()->phase, TouchPhase::up);
    EXPECT_EQ(app.framesOf(MessageType::ack).size(), 2u);
    // Taken only now because framesOf above locks the same mutex itself.
    std::lock_guard guard(app.mutex);
    EXPECT_EQ(app.dropped.size(), 1u);
}

TEST_F(PtyEmulatorTest, UnplugClosesThePortOnceWithTextAndPlugGreetsAgain) {
    auto emulator = PtyEmulator::start(link);
    ASSERT_TRUE(emulator.ok()) << emulator.error();
    PtyEmulator& device = **emulator;
    {
        App app(link);
        app.port.open();
        ASSERT_TRUE(app.waitFor([&] { return !app.frames.empty(); }));

        device.unplug();
        ASSERT_TRUE(app.waitFor([&] { return !app.closes.empty(); }));
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_THROW(app.send(1, PingPayload{1}), SerialPort::PortError);
        // Closing after the line has already failed must not report a second close.
        app.port.close();
        std::lock_guard guard(app.mutex);
        ASSERT_EQ(app.closes.size(), 1u);
        EXPECT_TRUE(app.closes[0].has_value());
    }

    ASSERT_TRUE(device.plug().ok());
    App again(link);
    again.port.open();
    ASSERT_TRUE(again.waitFor([&] { return !again.frames.empty(); }));
    EXPECT_EQ(again.framesOf(MessageType::hello).size(), 1u);
    again.port.close();
    std::lock_guard guard(again.mutex);
    // A close the app asks for reports no error text, unlike the unplug above.
    EXPECT_EQ(again.closes, (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace tarn
