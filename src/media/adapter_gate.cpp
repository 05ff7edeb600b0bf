/*
 * Guards the use of a now-playing adapter: the adapter is tested before its first stream starts,
 * one stream is held at a time, and streams that keep dying early are given up. The mutable state
 * sits in Fields and is reached through strand_, a serial queue, which takes the place of a lock.
 * A public call queues a function there and passes its result to a second function, which answers
 * the caller. Tests and pauses that outlast a call are held in tasks_ by keep.
 */
#include "media/adapter_gate.h"

#include <utility>

#include "base/lifetime.h"
#include "media/now_playing_stream.h"
#include "platform/application_names.h"

namespace tarn {

struct AdapterGate::Fields {
    enum class Check { untested, testing, passed, failed };
    // Moves from untested to testing to passed or failed; disabling jumps to failed from any
    // state, and nothing leads back to untested.
    Check check = Check::untested;
    std::vector<std::function<void(bool)>> waiters;  // for the test that runs
    std::map<std::string, std::string> names;
    std::shared_ptr<NowPlayingAdapter::LiveStream> stream;
    // Zero when no end notice is awaited; tokens are raised before use and so start at 1.
    uint64_t streamToken = 0;  // of the stream whose end notice counts
    uint64_t lastToken = 0;
    std::optional<MonoTime> streamStartedAt;
    // Tells an end that was asked for from a death of the stream's own.
    bool stopping = false;
    // Early deaths in a row; a stream that lasted sets it back to 0.
    int earlyDeaths = 0;

    bool live() const { return stream && !stream->ended() && stream->isRunning(); }

    void stop() {
        stopping = true;
        stream = nullptr;  // the last reference: its process is terminated
    }

    // The waiters of a settled check, with its answer.
    std::pair<std::vector<std::function<void(bool)>>, bool> settled() {
        // Emptying the list while reading the answer means a waiter is called once, even when a
        // disable and the end of the test both settle the check.
        return {std::exchange(waiters, {}), check == Check::passed};
    }
};

// Shared by all the looks of one wait, so the deadline set at the start is not pushed back by the
// pauses.
struct AdapterGate::CoverWait {
    std::string identifier;
    MonoTime deadline;
    std::function<void(StreamCover)> done;
};

namespace {

void answerAll(std::pair<std::vector<std::function<void(bool)>>, bool> settled) {
    for (auto& waiter : settled.first) waiter(settled.second);
}

}  // namespace

// The gate has to be owned by a shared_ptr, because keep and startStream call weak_from_this to
// find out later whether it still exists.
std::shared_ptr<AdapterGate> AdapterGate::make(std::optional<NowPlayingAdapter> adapter,
                                               Scheduler& main, BackgroundExecutor& executor,
                                               ApplicationNames& names) {
    return std::shared_ptr<AdapterGate>(new AdapterGate(std::move(adapter), main, executor, names));
}

AdapterGate::AdapterGate(std::optional<NowPlayingAdapter> adapter, Scheduler& main,
                         BackgroundExecutor& executor, ApplicationNames& names)
    : adapter_(std::move(adapter)),
      main_(main),
      names_(names),
      fields_(std::make_unique<Fields>()),
      aside_(executor, main, BackgroundQueue::Order::concurrent),
      strand_(executor, main, BackgroundQueue::Order::serial) {}

AdapterGate::~AdapterGate() = default;

// Holds the handle of a running task until the task reports its end through the function passed to
// start.
void AdapterGate::keep(const std::function<TaskHandle(std::function<void()>)>& start) {
    uint64_t id = ++nextTask_;
    LifetimeGuard running;
    std::weak_ptr<AdapterGate> weak = weak_from_this();
    // Erased later, not from inside the task's own callback.
    TaskHandle handle = start([this, id, running, weak] {
        running.end();
        main_.post([weak, id] {
            if (auto self = weak.lock()) self->tasks_.erase(id);
        });
    });
    // A task that already finished inside start has ended running, so its handle is not stored.
    if (running.alive() && handle.active()) tasks_.emplace(id, std::move(handle));
}

// Runs the adapter's test at most once and answers later callers from the stored result. Without
// an adapter, done is called before this returns; otherwise the answer comes through the queue.
void AdapterGate::checkAdapter(std::function<void(bool)> done) {
    if (!adapter_) return done(false);
    enum class Next { answer, wait, test };
    strand_.run(
        [this, done]() -> std::pair<Next, bool> {
            Fields& f = *fields_;
            switch (f.check) {
                case Fields::Check::passed:
                    return {Next::answer, true};
                case Fields::Check::failed:
                    return {Next::answer, false};
                case Fields::Check::testing:
                    f.waiters.push_back(done);
                    return {Next::wait, false};
                case Fields::Check::untested:
                    break;
            }
            // Changed in the same queued step that read it, so two callers cannot both start the
            // test. The caller that starts it joins the waiters too, which is why the reply below
            // answers neither waiting nor testing callers.
            f.check = Fields::Check::testing;
            f.waiters.push_back(done);
            return {Next::test, false};
        },
        [this, done](std::pair<Next, bool> next) {
            if (next.first == Next::answer) done(next.second);
            if (next.first == Next::test) startTest();
        });
}

void AdapterGate::startTest() {
    keep([this](std::function<void()> finished) {
        return adapter_->test([this, finished](bool passed) {
            finished();
            settleCheck(passed);
        });
    });
}

void AdapterGate::settleCheck(bool passed) {
    strand_.run(
        [this, passed] {
            Fields& f = *fields_;
            // A disable while the test ran stays final.
            if (f.check == Fields::Check::testing)
                f.check = passed ? Fields::Check::passed : Fields::Check::failed;
            // If a disable came first, it has already answered the waiters with false; the list is
            // then empty and a late pass reaches nobody.
            return f.settled();
        },
        answerAll);
}

void AdapterGate::disableAdapter() {
    strand_.run(
        [this] {
            Fields& f = *fields_;
            f.check = Fields::Check::failed;
            f.stop();
            return f.settled();
        },
        answerAll);
}

// done is called whether or not a stream came up: also when the adapter is unusable, a stream is
// already held, or too many have died early.
void AdapterGate::startStream(std::function<void()> onReading, std::function<void()> done) {
    checkAdapter([this, onReading, done](bool usable) {
        if (!usable) {
            if (done) done();
            return;
        }
        MonoTime now = main_.now();
        strand_.run(
            [this, onReading, now] {
                Fields& f = *fields_;
                // A stream that has ended still counts as held until its notice clears it in
                // streamEnded. Once the limit is reached no stream starts again, so the count can
                // no longer fall.
                if (f.stream || f.earlyDeaths >= kEarlyDeathLimit) return;
                // An earlier stop may have left this set; the new stream's death would then pass
                // for a requested one.
                f.stopping = false;
                uint64_t token = ++f.lastToken;
                f.streamToken = token;
                std::weak_ptr<AdapterGate> weak = weak_from_this();
                Scheduler* main = &main_;
                // The end arrives on a thread of the runner; the gate is
                // entered from the main thread, where it is destroyed.
                auto onEnd = [weak, main, token] {
                    main->post([weak, main, token] {
                        auto self = weak.lock();
                        if (!self) return;
                        MonoTime endedAt = main->now();
                        AdapterGate* gate = self.get();
                        gate->strand_.run(
                            [gate, token, endedAt] { gate->streamEnded(token, endedAt); });
                    });
                };
                f.stream = adapter_->stream(onReading, onEnd);
                // Also when it failed to start: the next call tries again.
                f.streamStartedAt = now;
            },
            [done] {
                if (done) done();
            });
    });
}

void AdapterGate::stopStream() {
    strand_.run([this] { fields_->stop(); });
}

// Must run on strand_, as it changes Fields directly.
void AdapterGate::streamEnded(uint64_t token, MonoTime now) {
    Fields& f = *fields_;
    // A stream stopped and replaced before its notice came: the notice is stale.
    if (token != f.streamToken) return;
    // With the token back at 0, a second notice from the same stream is ignored as stale.
    f.streamToken = 0;
    bool stopped = std::exchange(f.stopping, false);
    bool early = !f.streamStartedAt || now - *f.streamStartedAt < kEarlyDeath;
    f.stream = nullptr;
    f.streamStartedAt.reset();
    // A requested stop neither adds to the early deaths nor clears them.
    if (stopped) return;
    // Two early deaths and then a stream that lasted give 1, 2, 0.
    f.earlyDeaths = early ? f.earlyDeaths + 1 : 0;
}

// None stands both for no live stream and for a live one without a reading yet.
void AdapterGate::streamReading(
    std::function<void(std::optional<NowPlayingAdapter::Current>)> done) {
    WallTime now = main_.wallNow();
    strand_.run(
        [this, now]() -> std::optional<NowPlayingAdapter::Current> {
            Fields& f = *fields_;
            if (!f.live()) return std::nullopt;
            return f.stream->current(now);
        },
        std::move(done));
}

void AdapterGate::awaitStreamReading(std::string identifier, Duration limit,
                                     std::function<void(StreamCover)> done) {
    // The limit becomes a fixed point in time here. As the deadline is tested after a look, even a
    // limit of zero gets one look.
    auto wait = std::make_shared<CoverWait>(
        CoverWait{std::move(identifier), main_.now() + limit, std::move(done)});
    lookForCover(std::move(wait));
}

// One look at the stream, repeated after a pause while the answer is open. A dead stream gives
// undecided and a different or missing item gives noCover, both at once; a missing reading or a
// matching item without artwork keeps waiting.
void AdapterGate::lookForCover(std::shared_ptr<CoverWait> wait) {
    using Kind = StreamCover::Kind;
    WallTime now = main_.wallNow();
    strand_.run(
        [this, identifier = wait->identifier, now]() -> std::optional<StreamCover> {
            Fields& f = *fields_;
            if (!f.live()) return StreamCover{Kind::undecided};
            auto current = f.stream->current(now);
            if (!current) return std::nullopt;  // no reading yet
            const auto& item = current->item;
            if (!item || item->identifier != identifier) return StreamCover{Kind::noCover};
            if (item->artwork && !item->artwork->empty())
                return StreamCover{Kind::cover, *item->artwork};
            return std::nullopt;  // the cover may follow
        },
        [this, wait](std::optional<StreamCover> found) {
            if (found) return wait->done(std::move(*found));
            if (main_.now() >= wait->deadline) return wait->done(StreamCover{Kind::undecided});
            keep([this, wait](std::function<void()> finished) {
                return main_.after(kCoverPause, [this, wait, finished] {
                    // Releases this pause's handle before the next look, which may start a pause
                    // of its own.
                    finished();
                    lookForCover(wait);
                });
            });
        });
}

void AdapterGate::appName(std::string appID, std::function<void(std::string)> done) {
    strand_.run(
        [this, appID] {
            Fields& f = *fields_;
            auto cached = f.names.find(appID);
            if (cached != f.names.end()) return cached->second;
            // An empty id gets the fixed name, and an id without a display name stands for itself.
            // The result is cached in these cases too, so the lookup is not repeated for that id.
            std::string name = appID.empty() ? std::string(kUnnamedApp)
                                                : names_.displayName(appID).value_or(appID);
            f.names.emplace(appID, name);
            return name;
        },
        std::move(done));
}

void AdapterGate::isStreaming(std::function<void(bool)> done) {
    strand_.run([this] { return fields_->live(); }, std::move(done));
}

}  // namespace tarn
