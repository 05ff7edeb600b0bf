// Panel snapshots captured from the emulated device in virtual time: shared
// captures, ids, the watchdog, stray frames, each way the device's answer can
// go wrong, and the "snapshot" command's own refusals.
#include "device/snapshot_capture.h"

#include <stdlib.h>
#include <time.h>

#include <fstream>

#include "emulator_bench.h"
#include "support/fake_png_encoder.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using FailureKind = SnapshotFailure::Kind;

// Differs from pixel to pixel in places and repeats in others, so that the
// packing has long runs, short runs and literals.
std::vector<uint16_t> testPattern() {
    // 153,600 pixels, row after row, so the row of pixel i is i / 480.
    std::vector<uint16_t> pixels(480 * 320);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t row = i / 480;
        // The first 100 rows form one run of 48,000 equal pixels. After that each row divisible by
        // 3 repeats its own number, such as 480 pixels of 102 in row 102, and the two rows between
        // are scrambled by the multiplication. The result depends on the index alone, so a fresh
        // call can be compared with an earlier capture.
        pixels[i] =
            row < 100 ? 0x001F : static_cast<uint16_t>(row % 3 ? i * 2654435761u >> 7 : row);
    }
    return pixels;
}

// The capture on the bare link, the emulated device behind its port.
class SnapshotCaptureTest : public EmulatorBenchTest {
protected:
    void SetUp() override {
        // Added before link(), so that the capture is already listening when the connection comes
        // up.
        bench().connection.add(snapshots);
        link();
        ASSERT_TRUE(fields().state.isConnected());
        device->framebuffer = [] { return testPattern(); };
    }

    // Asks for a capture; the result lands in the returned slot.
    std::shared_ptr<std::optional<SnapshotResult>> capture() {
        // Shared with the callback, so a result that arrives after the caller let go of the slot
        // still has somewhere to land. The optional is empty until the capture ends; the result
        // inside then holds a snapshot or a failure. Reading a snapshot therefore takes three
        // dereferences: pointer, optional, result.
        auto slot = std::make_shared<std::optional<SnapshotResult>>();
        snapshots.capture([slot](const SnapshotResult& result) { *slot = result; });
        return slot;
    }

    // Declared before the capture that is given its address, so it is built first and destroyed
    // last.
    FakePngEncoder png;
    SnapshotCapture snapshots{bench().state, bench().scheduler, bench().link, &png};

    // Taken from the frames the device received, so it shows which requests really crossed the
    // link.
    std::vector<uint16_t> requestIDs() const {
        std::vector<uint16_t> ids;
        for (const Frame& f : device->received(MessageType::snapshotRequest))
            ids.push_back(f.get<SnapshotRequestPayload>()->id);
        return ids;
    }

    // Words for assertion messages, covering all three states: still open, succeeded, failed.
    std::string failureText(const std::optional<SnapshotResult>& result) const {
        if (!result) return "(no result)";
        return *result ? "(a snapshot)" : result->error().message();
    }

    // Counts whole lines equal to the text; a line that merely contains it does not count.
    static size_t count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }
};

TEST_F(SnapshotCaptureTest, TwoCallersShareOneRequestAndGetThePanel) {
    std::vector<double> progress;
    auto listening = snapshots.onChange.connect([&] {
        // Notifications without progress, or with the value recorded last, are skipped, so the
        // list holds changes only.
        if (auto p = snapshots.fields().progress; p && (progress.empty() || progress.back() != *p))
            progress.push_back(*p);
    });
    auto first = capture();
    // The first capture is still open because the scheduler has not run, so this caller joins it
    // and no second request goes out.
    auto second = capture();
    EXPECT_EQ(requestIDs(), std::vector<uint16_t>{1});
    scheduler().runPending();

    ASSERT_TRUE(*first && **first) << failureText(*first);
    ASSERT_TRUE(*second && **second);
    const DeviceSnapshot& snapshot = ***first;
    EXPECT_EQ(snapshot, ***second);
    EXPECT_EQ(snapshot.width, 480);
    EXPECT_EQ(snapshot.height, 320);
    EXPECT_EQ(snapshot.pixels, testPattern());
    // An exact comparison works because the clock is virtual.
    EXPECT_EQ(snapshot.date, scheduler().wallNow());
    const auto wire = static_cast<int64_t>(packSnapshotPixels(testPattern()).size());
    // Counts the packed stream, not the 307,200 bytes the raw pixels take.
    EXPECT_EQ(snapshot.packedBytes, wire);
    EXPECT_EQ(snapshots.fields().snapshot, snapshot);
    // Progress is cleared once the capture ends, although the listener's last value was 1.
    EXPECT_FALSE(snapshots.fields().progress);
    EXPECT_FALSE(snapshots.fields().error);
    EXPECT_EQ(count(trafficLines(),
                    "SNAPSHOT 480\u00D7320, " + std::to_string(wire) + " bytes on the wire"),
              1u);
    // Heard from 0 while chunks arrive, never going back.
    ASSERT_GT(progress.size(), 10u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1);

    // The next caller starts a new capture with the next id.
    auto third = capture();
    scheduler().runPending();
    // Sharing lasts only as long as a capture is open; a finished one is not handed out again.
    EXPECT_EQ(requestIDs(), (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(*third && **third);
}

TEST_F(SnapshotCaptureTest, IdsRunFrom1To65535AndNeverUse0) {
    // Starts at the largest 16-bit id. Adding one would wrap to 0, so the second request has to
    // skip on to 1.
    snapshots.fields().nextID = 65535;
    for (int i = 0; i < 2; ++i) {
        auto result = capture();
        scheduler().runPending();
        EXPECT_TRUE(*result && **result) << failureText(*result);
    }
    EXPECT_EQ(requestIDs(), (std::vector<uint16_t>{65535, 1}));
}

TEST_F(SnapshotCaptureTest, EachWayTheAnswerGoesWrongEndsTheCaptureWithItsFailure) {
    // Needed for the gap case, whose position is 4096 or half the packed size, whichever is
    // smaller: 6,000 packed bytes would put it at 3000, 10,000 at 4096.
    const size_t packed = packSnapshotPixels(testPattern()).size();
    // Pairs each fault with the exact failure expected. An answer under an old id ends like
    // silence, because it does not belong to the capture that is waiting.
    const std::pair<SnapshotFault, SnapshotFailure> cases[] = {
        {SnapshotFault::silent, SnapshotFailure::of(FailureKind::noAnswer)},
        {SnapshotFault::oldID, SnapshotFailure::of(FailureKind::noAnswer)},
        {SnapshotFault::stopAfterFirstChunk, SnapshotFailure::of(FailureKind::stalled)},
        {SnapshotFault::refuse, SnapshotFailure::of(FailureKind::deviceRefused)},
        {SnapshotFault::wrongChecksum, SnapshotFailure::corrupt("checksum mismatch")},
        {SnapshotFault::gap,
         SnapshotFailure::corrupt("a gap at byte " +
                                  std::to_string(std::min<size_t>(4096, packed / 2)))},
        {SnapshotFault::moreThanAnnounced, SnapshotFailure::corrupt("more bytes than announced")},
    };
    for (const auto& [fault, failure] : cases) {
        device->setSnapshotFault(fault);
        auto result = capture();
        // Longer than both watchdog limits, 5 seconds without an answer and 2 seconds after a
        // chunk, so the silent cases have ended as well.
        scheduler().advance(6s);
        ASSERT_TRUE(*result && !**result) << failure.message();
        EXPECT_EQ((*result)->error(), failure);
        EXPECT_EQ(snapshots.fields().error, failure.message());
        EXPECT_FALSE(snapshots.isCapturing());
        EXPECT_EQ(count(systemLines(), "Snapshot failed: " + failure.message()), 1u)
            << failure.message();
        // Two cases share the "no answer" message, so without clearing the log the second would
        // count two lines instead of one.
        clearDiagnostics();
    }
    // A good capture afterwards clears the error and keeps the picture.
    device->setSnapshotFault(SnapshotFault::none);
    auto result = capture();
    scheduler().runPending();
    ASSERT_TRUE(*result && **result);
    EXPECT_FALSE(snapshots.fields().error);
}

TEST_F(SnapshotCaptureTest, WatchdogGivesNoAnswerAfter5SecondsAndStalledAfter2) {
    device->setSnapshotFault(SnapshotFault::silent);
    auto silent = capture();
    // At exactly 5 seconds the capture is still open; by 5.25 it has failed.
    scheduler().advance(5s);
    EXPECT_FALSE(*silent);
    scheduler().advance(250ms);
    ASSERT_TRUE(*silent);
    EXPECT_EQ((*silent)->error(), SnapshotFailure::of(FailureKind::noAnswer));

    // The header and one chunk come at once; then nothing more.
    device->setSnapshotFault(SnapshotFault::stopAfterFirstChunk);
    auto stalled = capture();
    // Once a chunk has arrived the shorter limit applies: open at 2 seconds, failed by 2.25.
    scheduler().advance(2s);
    EXPECT_FALSE(*stalled);
    scheduler().advance(250ms);
    ASSERT_TRUE(*stalled);
    EXPECT_EQ((*stalled)->error(), SnapshotFailure::of(FailureKind::stalled));
}

TEST_F(SnapshotCaptureTest, FramesOfAnotherCaptureCountAsActivity) {
    device->setSnapshotFault(SnapshotFault::silent);
    auto result = capture();
    scheduler().advance(4s);
    // Id 40 is not the id of the open capture, yet the frame restarts the wait. The capture is
    // still open at 4 + 5 = 9 seconds and has failed by 9.5.
    fromDevice(SnapshotChunkPayload{40, 0, {1, 2, 3}});
    scheduler().advance(5s);
    EXPECT_FALSE(*result);
    scheduler().advance(500ms);
    ASSERT_TRUE(*result);
    // Still "no answer" rather than "stalled", as nothing of this capture's own ever came.
    EXPECT_EQ((*result)->error(), SnapshotFailure::of(FailureKind::noAnswer));
}

TEST_F(SnapshotCaptureTest, AStrayFrameWithoutACaptureChangesNothing) {
    const size_t traffic = trafficLines().size();
    int changes = 0;
    auto listening = fields().onChange.connect([&] { ++changes; });
    // Id 1 is the one a first capture would use, so these frames are ignored for want of a
    // capture, not for a wrong id.
    fromDevice(SnapshotChunkPayload{1, 0, {1, 2, 3}});
    fromDevice(SnapshotEndPayload{1, false, 0});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(trafficLines().size(), traffic);
    EXPECT_FALSE(snapshots.fields().snapshot);
    EXPECT_FALSE(snapshots.fields().error);
    EXPECT_FALSE(snapshots.fields().progress);
}

TEST_F(SnapshotCaptureTest, LosingTheLineEndsTheCaptureAsDisconnected) {
    device->setSnapshotFault(SnapshotFault::silent);
    auto first = capture();
    auto second = capture();
    port_->hangUp("Input/output error");
    scheduler().runPending();
    // Each caller gets its own failure, while the log below has the message just once.
    for (auto* result : {&first, &second}) {
        ASSERT_TRUE(**result);
        EXPECT_EQ((**result)->error(), SnapshotFailure::of(FailureKind::disconnected));
    }
    EXPECT_EQ(count(systemLines(), "Snapshot failed: the device disconnected"), 1u);

    // Not connected now: refused at once, without a request.
    auto late = capture();
    // The scheduler has not run since the call, so the callback was called from within capture()
    // itself.
    ASSERT_TRUE(*late);
    EXPECT_EQ((*late)->error(), SnapshotFailure::of(FailureKind::notConnected));
    EXPECT_EQ(snapshots.fields().error, "Tarn is not connected to the device");
    // Still the one request the first two callers shared.
    EXPECT_EQ(requestIDs().size(), 1u);
}

// Adds the text command on top of the capture: a path goes in, and a reply comes back with the
// written file or the reason there is none.
class SnapshotCommandTest : public SnapshotCaptureTest {
protected:
    // The callback writes into a local variable, so the reply has to come while runPending() is
    // running. If none does, a failed reply saying so stands in for it.
    NotifyChannel::Reply command(const std::string& text) {
        std::optional<NotifyChannel::Reply> reply;
        snapshots.command(text, [&](NotifyChannel::Reply r) { reply = std::move(r); });
        scheduler().runPending();
        return reply.value_or(NotifyChannel::Reply{.ok = false, .message = "(no reply)"});
    }
    TempDir dir;
};

TEST_F(SnapshotCommandTest, RepliesWithWhatKeptTheFileFromBeingWritten) {
    const auto missing = (dir.path() / "missing" / "shot.png").string();
    EXPECT_EQ(command("shots/shot.png"),
              (NotifyChannel::Reply{.ok = false,
                                    .message = "could not write shots/shot.png: the path must be "
                                               "absolute"}));
    // A relative path is refused before the device is asked for anything.
    EXPECT_TRUE(requestIDs().empty());
    EXPECT_EQ(command(missing), (NotifyChannel::Reply{.ok = false,
                                                      .message = "could not write " + missing +
                                                                 ": No such file or directory"}));
    // The missing parent folder is reported, not created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    png.fails = true;
    // A folder is a valid target here, so the command gets past the path and fails at the encoder.
    EXPECT_EQ(command(dir.path().string()),
              (NotifyChannel::Reply{.ok = false, .message = "could not encode the PNG"}));
    png.fails = false;
    device->setSnapshotFault(SnapshotFault::refuse);
    EXPECT_EQ(command(dir.path().string()),
              (NotifyChannel::Reply{
                  .ok = false,
                  .message = "the device could not capture its screen (busy or out of memory)"}));
    // Neither the encoder's failure nor the device's refusal left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    device->setSnapshotFault(SnapshotFault::none);
    const auto file = (dir.path() / "shot.png").string();
    EXPECT_EQ(command(file), (NotifyChannel::Reply{.ok = true, .path = file}));
    std::ifstream in(file);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(body, "PNG 480x320 0 0 255 255");  // the first pixel is pure blue
}

TEST_F(SnapshotCommandTest, AnswersNotConnectedWithoutADevice) {
    port_->hangUp("gone");
    scheduler().runPending();
    EXPECT_EQ(command(""), (NotifyChannel::Reply{
                               .ok = false, .message = "Tarn is not connected to the device"}));
}

TEST(SnapshotFileName, IsTheLocalTimeInDigits) {
    // The text is copied because setenv() may invalidate the pointer getenv() returned. The
    // optional keeps "not set" apart from "set but empty".
    const char* saved = ::getenv("TZ");
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    // 2027-01-15 08:00:05 UTC.
    const WallTime date{std::chrono::seconds(1'800'000'005)};
    // POSIX zone strings count hours west of UTC, so the signs look reversed: JST-9 is nine hours
    // ahead, 08:00 becoming 17:00, and EST5 is five behind, giving 03:00.
    const std::pair<const char*, const char*> cases[] = {
        {"UTC0", "tarn-20270115-080005.png"},
        {"JST-9", "tarn-20270115-170005.png"},
        {"EST5", "tarn-20270115-030005.png"},
    };
    for (const auto& [zone, name] : cases) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(SnapshotCapture::fileName(date), name) << zone;
    }
    // The zone belongs to the whole process, so it is put back for later tests, or removed if it
    // was not set.
    before ? ::setenv("TZ", before->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace tarn
