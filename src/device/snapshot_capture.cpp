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
    state_.snapshotError = notConnected.message();
    state_.onChange();
    done(fail(notConnected));
}

void SnapshotCapture::request(Waiter waiter) {
    state_.snapshotWaiters.push_back(std::move(waiter));
    if (state_.snapshotAssembler) return;  // it shares the capture under way

    const uint16_t id = state_.nextSnapshotID;
    state_.nextSnapshotID = id == 65535 ? 1 : static_cast<uint16_t>(id + 1);
    state_.snapshotAssembler.emplace(id);
    state_.snapshotProgress = 0;
    state_.snapshotError.reset();
    state_.snapshotActivity = scheduler_.now();
    state_.onChange();

    // At once, past the page queue: a snapshot shows what is on the panel now.
    if (!link_.send(Frame{link_.takeSequence(), SnapshotRequestPayload{id}})) {
        finish(fail(SnapshotFailure::of(Kind::disconnected)));
        return;
    }
    watch();
}

void SnapshotCapture::watch() {
    state_.snapshotWatchdog = scheduler_.every(kWatchdogInterval, [this, life = guard_.lifetime()] {
        if (life.expired() || !state_.snapshotAssembler) return;
        const SnapshotAssembler& assembler = *state_.snapshotAssembler;
        const bool started =
            assembler.header() && assembler.header()->size > 0 && assembler.receivedBytes() > 0;
        const Duration idle = scheduler_.now() - state_.snapshotActivity;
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
    if (!state_.snapshotAssembler) return true;  // late, or of a capture already over

    SnapshotAssembler& assembler = *state_.snapshotAssembler;
    if (begin || chunk) {
        auto taken = begin ? assembler.begin(*begin) : assembler.append(*chunk);
        if (!taken) {
            finish(fail(taken.error()));
            return true;
        }
    } else {
        auto finished = assembler.finish(*end, scheduler_.wallNow());
        if (!finished) {
            finish(fail(finished.error()));
        } else if (*finished) {
            finish(std::move(**finished));
        }
    }
    // Frames of another id count as activity too: the device is busy with us.
    if (state_.snapshotAssembler) {
        state_.snapshotActivity = scheduler_.now();
        const double progress = state_.snapshotAssembler->progress();
        if (state_.snapshotProgress != progress) {
            state_.snapshotProgress = progress;
            state_.onChange();
        }
    }
    return true;
}

void SnapshotCapture::finish(const SnapshotResult& result) {
    if (!state_.snapshotAssembler) return;  // a late or second ending
    state_.snapshotAssembler.reset();
    state_.snapshotWatchdog.cancel();
    state_.snapshotProgress.reset();
    if (!result) {
        state_.snapshotError = result.error().message();
        link_.log(Direction::system, "Snapshot failed: " + *state_.snapshotError);
    } else {
        const DeviceSnapshot& snapshot = *result;
        state_.snapshot = snapshot;
        state_.snapshotError.reset();
        link_.log(Direction::received, "SNAPSHOT " + std::to_string(snapshot.width) + "\u00D7" +
                                           std::to_string(snapshot.height) + ", " +
                                           std::to_string(snapshot.packedBytes) +
                                           " bytes on the wire");
    }
    state_.onChange();
    // A waiter may ask for the next capture; it starts afresh.
    for (auto& waiter : std::exchange(state_.snapshotWaiters, {})) waiter(result);
}

std::string SnapshotCapture::fileName(WallTime date) {
    const time_t seconds = std::chrono::system_clock::to_time_t(date);
    tm local{};
    char text[32] = "";
    // Digits only, whatever the user's locale.
    if (!::localtime_r(&seconds, &local) ||
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0)
        return "tarn.png";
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
    if (!text.empty() && !given.is_absolute())
        return done(Reply::failure("could not write " + text + ": the path must be absolute"));

    capture([this, given, done = std::move(done)](const SnapshotResult& result) {
        if (!result) return done(Reply::failure(result.error().message()));
        const DeviceSnapshot& snapshot = *result;
        std::optional<std::vector<uint8_t>> png;
        if (encoder_) png = snapshot.pngData(*encoder_);
        if (!png) return done(Reply::failure("could not encode the PNG"));

        std::filesystem::path file;
        std::error_code ec;
        if (given.empty()) {
            file = folder() / fileName(snapshot.date);
            std::filesystem::create_directories(file.parent_path(), ec);
            if (ec) return done(writeFailure(file, ec.message()));
        } else if (std::filesystem::is_directory(given, ec)) {
            file = given / fileName(snapshot.date);
        } else {
            // Names the file itself; its folder must exist already.
            file = given;
            if (!std::filesystem::is_directory(file.parent_path(), ec))
                return done(writeFailure(file, std::strerror(ENOENT)));
        }
        auto written = files::writeAtomically(
            file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        if (!written) {
            // The system's reason alone, after the file's own prefix.
            const std::string& message = written.error().message;
            const std::string prefix = "Cannot write " + file.string() + ": ";
            return done(writeFailure(
                file, message.starts_with(prefix) ? message.substr(prefix.size()) : message));
        }
        done({.ok = true, .path = file.string()});
    });
}

void SnapshotCapture::hello(const HelloPayload&) {
    // "Not connected" says how things stood, no longer true now: the next
    // capture can be started. The connection publishes the change.
    if (state_.snapshotError == SnapshotFailure::of(Kind::notConnected).message())
        state_.snapshotError.reset();
}

void SnapshotCapture::linkDown() {
    finish(fail(SnapshotFailure::of(Kind::disconnected)));
}

}  // namespace tarn
