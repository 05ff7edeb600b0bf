#pragma once
// The adapter's stream command prints one JSON object a line each time what
// plays changes: {"type": "data", "payload": {...}} with a whole record, or
// with "diff": true only the keys that changed (null removes a key).
// StreamMerger keeps the current record; LiveStream owns the process and cuts
// its output into lines. Lines that are not such objects are skipped, and so
// is a line longer than kLineLimit, whose bytes are not kept; bytes after the
// last line feed when the process ends are dropped.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "media/now_playing_adapter.h"

namespace tarn {

class RunningProcess;

class NowPlayingAdapter::StreamMerger {
public:
    // True when the line (without its line feed) was accepted.
    bool ingest(std::string_view line);
    // None until the first accepted line; then nothing without a usable
    // record, else the item at `now` (elapsed times advance to it).
    std::optional<Current> current(WallTime now) const;

    bool hasReading() const { return hasReading_; }
    const std::optional<JSONObject>& payload() const { return payload_; }

private:
    std::optional<JSONObject> payload_;
    bool hasReading_ = false;
};

class NowPlayingAdapter::LiveStream {
public:
    // Room for the largest line the adapter prints: a record with a cover of
    // 8 MiB, which Base64 makes about 11 MB.
    static constexpr size_t kLineLimit = size_t{16} << 20;

    // Starts the program with its output read on a thread of the runner:
    // `onReading` runs once for each chunk of output that carried an accepted
    // line, `onEnd` once when the process has ended; both on that thread and
    // outside the stream's lock, so they may read the stream. The process is
    // registered with AdapterProcesses while it runs. None when it cannot start.
    static std::shared_ptr<LiveStream> start(ProcessRunner& runner,
                                             const std::filesystem::path& program,
                                             std::vector<std::string> arguments,
                                             std::function<void()> onReading,
                                             std::function<void()> onEnd);
    // Terminates the process when it still runs.
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // True once the process has ended.
    bool ended() const;
    std::optional<Current> current(WallTime now) const;
    bool isRunning() const;
    void terminate();
    // The bytes kept of a line not yet ended.
    size_t pendingBytes() const;

private:
    LiveStream() = default;
    // Appends the chunk and ingests each complete line; true when one was accepted.
    bool consume(std::string_view chunk);

    std::shared_ptr<RunningProcess> process_;
    mutable std::mutex lock_;  // guards the four below
    std::string buffer_;
    bool overlong_ = false;  // the line being received is skipped to its end
    StreamMerger merger_;
    bool ended_ = false;
};

}  // namespace tarn
