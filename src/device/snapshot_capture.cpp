/*
 * Runs one panel capture at a time and shares its result among the callers waiting for it. A
 * request sends an id to the device and starts a repeating check for silence; the reply frames
 * then go through an assembler, whose presence means that a capture is under way. Success, a
 * refused frame, silence and a lost link all end in finish, which clears that state before it
 * calls the waiters. The tool's command is one such waiter, which encodes the picture and writes
 * it to disk.
 */
#include "device/snapshot_capture.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/paths.h"

namespace tarn {
namespace {

using Kind = SnapshotFailure::Kind;
using Direction = LogEntry::Direction;
using Reply = NotifyChannel::Reply;

NotifyChannel::Reply writeFailure(const std::filesystem::path& file, const std::string& reason) {
    return Reply::failure("could not write " + file.string() + ": " + reason);
}

}  // namespace

void SnapshotCapture::capture(Waiter done) {
    if (state_.state.isConnected() && state_.serialPort) return request(std::move(done));
    const SnapshotFailure notConnected = SnapshotFailure::of(Kind::notConnected);
    // The fields change and are announced before the caller is answered, so the caller already
    // finds the error in them.
    fields_.error = notConnected.message();
    onChange();
    done(fail(notConnected));
}

void SnapshotCapture::request(Waiter waiter) {
    waiters_.push_back(std::move(waiter));
    if (assembler_) return;  // it shares the capture under way

    const uint16_t id = fields_.nextID;
    // The id goes from 65535 back to 1, skipping 0.
    fields_.nextID = id == 65535 ? 1 : static_cast<uint16_t>(id + 1);
    assembler_.emplace(id);
    fields_.progress = 0;
    fields_.error.reset();
    // The silence limits count from here until the first snapshot frame arrives. With the time of
    // an earlier capture left in place, the first check could end this one at once.
    activity_ = scheduler_.now();
    onChange();

    // At once, past the page queue: a snapshot shows what is on the panel now.
    if (!link_.send(Frame{link_.takeSequence(), SnapshotRequestPayload{id}})) {
        // The waiter is already in the list, so finish answers it too. The return then keeps the
        // check for silence from starting for a capture that is over.
        finish(fail(SnapshotFailure::of(Kind::disconnected)));
        return;
    }
    watch();
}

void SnapshotCapture::watch() {
    watchdog_ = scheduler_.every(kWatchdogInterval, [this, life = guard_.lifetime()] {
        // The lifetime is tested first, because assembler_ may only be read while this object
        // still exists.
        if (life.expired() || !assembler_) return;
        const SnapshotAssembler& assembler = *assembler_;
        // A header alone does not count as started: until the first bytes of a picture arrive the
        // longer limit holds. The comparisons are strict and run every 250 ms, so data that stops
        // just as a check runs is found stalled at 2.25 s, not at 2 s.
        const bool started =
            assembler.header() && assembler.header()->size > 0 && assembler.receivedBytes() > 0;
        const Duration idle = scheduler_.now() - activity_;
        if (started && idle > kStallLimit)
            finish(fail(SnapshotFailure::of(Kind::stalled)));
        else if (!started && idle > kAnswerLimit)
            finish(fail(SnapshotFailure::of(Kind::noAnswer)));
    });
}

bool SnapshotCapture::take(const Frame& frame) {
    const auto* begin = frame.get<SnapshotBeginPayload>();
    const auto* chunk = frame.get<SnapshotChunkPayload>();
    const auto* end = frame.get<SnapshotEndPayload>();
    if (!begin && !chunk && !end) return false;
    if (!assembler_) return true;  // late, or of a capture already over

    SnapshotAssembler& assembler = *assembler_;
    if (begin || chunk) {
        auto taken = begin ? assembler.begin(*begin) : assembler.append(*chunk);
        if (!taken) {
            finish(fail(taken.error()));
            return true;
        }
    } else {
        // There are three outcomes: an error, a finished snapshot, or neither, which leaves the
        // capture running.
        auto finished = assembler.finish(*end, scheduler_.wallNow());
        if (!finished) {
            finish(fail(finished.error()));
        } else if (*finished) {
            finish(std::move(**finished));
        }
    }
    // Frames of another id count as activity too: the device is busy with us.
    if (assembler_) {
        // The end frame may have cleared the assembler, so it is looked up again here and not
        // through the reference above.
        activity_ = scheduler_.now();
        const double progress = assembler_->progress();
        // Frames that do not move the share received cause no signal.
        if (fields_.progress != progress) {
            fields_.progress = progress;
            onChange();
        }
    }
    return true;
}

void SnapshotCapture::finish(const SnapshotResult& result) {
    if (!assembler_) return;  // a late or second ending
    // The assembler goes first, so if onChange leads back into finish, the test above stops it and
    // the waiters are not answered twice.
    assembler_.reset();
    watchdog_.cancel();
    fields_.progress.reset();
    if (!result) {
        // The snapshot field is left alone, so the last good picture outlives a failed capture.
        fields_.error = result.error().message();
        link_.log(Direction::system, "Snapshot failed: " + *fields_.error);
    } else {
        const DeviceSnapshot& snapshot = *result;
        fields_.snapshot = snapshot;
        fields_.error.reset();
        link_.log(Direction::received, "SNAPSHOT " + std::to_string(snapshot.width) + "\u00D7" +
                                           std::to_string(snapshot.height) + ", " +
                                           std::to_string(snapshot.packedBytes) +
                                           " bytes on the wire");
    }
    onChange();
    // A waiter may ask for the next capture; it starts afresh.
    for (auto& waiter : std::exchange(waiters_, {})) waiter(result);
}

std::string SnapshotCapture::fileName(WallTime date) {
    const time_t seconds = std::chrono::system_clock::to_time_t(date);
    tm local{};
    // With a four-digit year the text takes 15 characters and a terminator, which fits; strftime
    // returns 0 when it does not, and the fixed name is used.
    char text[32] = "";
    // Digits only, whatever the user's locale.
    if (!::localtime_r(&seconds, &local) ||
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0)
        return "tarn.png";
    // The name is exact to the second, so two snapshots taken within the same second get the same
    // one.
    return "tarn-" + std::string(text) + ".png";
}

std::filesystem::path SnapshotCapture::folder() {
    return paths::dataDirectory() / "Snapshots";
}

void SnapshotCapture::command(const std::string& text,
                              std::function<void(NotifyChannel::Reply)> done) {
    // The app's working folder is not the caller's, so a relative path would
    // land somewhere unexpected; the tool always sends absolute ones.
    const std::filesystem::path given(text);
    // Empty text passes this test, since it selects the snapshots folder further down.
    if (!text.empty() && !given.is_absolute())
        return done(Reply::failure("could not write " + text + ": the path must be absolute"));

    capture([this, given, done = std::move(done)](const SnapshotResult& result) {
        if (!result) return done(Reply::failure(result.error().message()));
        const DeviceSnapshot& snapshot = *result;
        std::optional<std::vector<uint8_t>> png;
        // Without an encoder png stays empty, and the caller gets the same message as for a failed
        // encoding.
        if (encoder_) png = snapshot.pngData(*encoder_);
        if (!png) return done(Reply::failure("could not encode the PNG"));

        std::filesystem::path file;
        std::error_code ec;
        if (given.empty()) {
            file = folder() / fileName(snapshot.date);
            // A folder that already exists is not an error here.
            std::filesystem::create_directories(file.parent_path(), ec);
            if (ec) return done(writeFailure(file, ec.message()));
        } else if (std::filesystem::is_directory(given, ec)) {
            file = given / fileName(snapshot.date);
        } else {
            // Names the file itself; its folder must exist already.
            file = given;
            // A failed lookup of the parent is answered like a missing one, and nothing is
            // written.
            if (!std::filesystem::is_directory(file.parent_path(), ec))
                return done(writeFailure(file, std::strerror(ENOENT)));
        }
        auto written = files::writeAtomically(
            file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        if (!written) {
            // The system's reason alone, after the file's own prefix.
            const std::string& message = written.error().message;
            // The path would otherwise appear twice: "Cannot write /a/b.png: disk full" is
            // answered as "could not write /a/b.png: disk full". A message without this prefix is
            // passed on whole.
            const std::string prefix = "Cannot write " + file.string() + ": ";
            return done(writeFailure(
                file, message.starts_with(prefix) ? message.substr(prefix.size()) : message));
        }
        done({.ok = true, .path = file.string()});
    });
}

void SnapshotCapture::hello(const HelloPayload&) {
    // "Not connected" says how things stood, no longer true now: the next
    // capture can be started.
    if (fields_.error == SnapshotFailure::of(Kind::notConnected).message()) {
        fields_.error.reset();
        onChange();
    }
}

void SnapshotCapture::linkDown() {
    // With no capture under way finish returns at once, so the fields keep their last error.
    finish(fail(SnapshotFailure::of(Kind::disconnected)));
}

}  // namespace tarn
