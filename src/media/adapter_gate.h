#pragma once
// Owns everything about the Now Playing adapter: whether it passed its one
// self-test this run, the one live stream, the count of streams that died
// early and the cache of app names. Its fields live on a strand of the
// background executor, so operations run one at a time without locks; the
// processes, pauses and answers belong to the main thread. Every member is
// called on the main thread and answers there.
//
// Three streams in a row that end within 10 s of their start stop further
// starts for the run; a stream the app stopped never counts. Each stream
// carries a token, so a late end notice acts only on its own stream.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/background_executor.h"
#include "base/scheduler.h"
#include "media/now_playing_adapter.h"

namespace tarn {

class ApplicationNames;

class AdapterGate : public std::enable_shared_from_this<AdapterGate> {
public:
    static constexpr Duration kEarlyDeath = std::chrono::seconds(10);
    static constexpr int kEarlyDeathLimit = 3;
    static constexpr Duration kCoverPause = std::chrono::milliseconds(50);
    static constexpr const char* kUnnamedApp = "An app";

    // What the stream can tell of one track's cover.
    struct StreamCover {
        enum class Kind { cover, noCover, undecided };
        Kind kind = Kind::undecided;
        std::vector<uint8_t> bytes{};  // cover only
        bool operator==(const StreamCover&) const = default;
    };

    static std::shared_ptr<AdapterGate> make(std::optional<NowPlayingAdapter> adapter,
                                             Scheduler& main, BackgroundExecutor& executor,
                                             ApplicationNames& names);
    ~AdapterGate();
    AdapterGate(const AdapterGate&) = delete;
    AdapterGate& operator=(const AdapterGate&) = delete;

    // Fixed at creation.
    const std::optional<NowPlayingAdapter>& adapter() const { return adapter_; }

    // True when the adapter passed its self-test; the test runs once a run,
    // and callers that come while it runs wait for it.
    void checkAdapter(std::function<void(bool usable)> done);
    // Starts the stream unless one exists or too many died early. `onReading`
    // runs on a thread of the process runner for each new reading.
    void startStream(std::function<void()> onReading, std::function<void()> done = {});
    void stopStream();
    // The stream's reading now; none without a live stream or a first reading.
    void streamReading(std::function<void(std::optional<NowPlayingAdapter::Current>)> done);
    // Waits up to `limit` for the stream's cover of the track, looking every 50 ms.
    void awaitStreamReading(std::string identifier, Duration limit,
                            std::function<void(StreamCover)> done);
    // The display name for a bundle identifier: "An app" for none, the
    // identifier when no app has it. Cached for the run.
    void appName(std::string appID, std::function<void(std::string)> done);
    // The adapter is not used again this run, and the stream stops.
    void disableAdapter();
    void isStreaming(std::function<void(bool)> done);

    // Runs a main-thread task of the adapter (a get, a seek) and keeps it
    // until it ends or the gate goes. `start` gets the callback to call when
    // it has ended.
    void keep(const std::function<TaskHandle(std::function<void()> finished)>& start);
    // Blocking work that must not hold up the gate (the scripts); done on the main thread.
    template <class Work, class Done>
    void runAside(Work work, Done done) {
        aside_.run(std::move(work), std::move(done));
    }

    struct Fields;

private:
    AdapterGate(std::optional<NowPlayingAdapter> adapter, Scheduler& main,
                BackgroundExecutor& executor, ApplicationNames& names);
    void startTest();
    void settleCheck(bool passed);
    void streamEnded(uint64_t token, MonoTime now);
    struct CoverWait;
    void lookForCover(std::shared_ptr<CoverWait> wait);

    const std::optional<NowPlayingAdapter> adapter_;
    Scheduler& main_;
    ApplicationNames& names_;
    // Main thread: the adapter's processes and the pauses.
    std::map<uint64_t, TaskHandle> tasks_;
    uint64_t nextTask_ = 0;
    std::unique_ptr<Fields> fields_;  // the strand's alone
    BackgroundQueue aside_;
    // Last: destroyed first, it waits for the item that is running.
    BackgroundQueue strand_;
};

}  // namespace tarn
