/*
 * Reads, covers and seeks go through the adapter held by the gate, and reads and seeks fall back
 * to player scripts. Each call first has the gate check the adapter; a read then takes the
 * stream's reading if there is one and otherwise makes a single get, while a cover waits for the
 * stream first. The callbacks capture the gate and the script runner instead of the service, so
 * the service object itself may be copied or destroyed while an answer is pending.
 */
#include "media/media_playback_service.h"

#include "media/adapter_gate.h"
#include "media/now_playing_adapter.h"

namespace tarn {
namespace {

// The wait artwork allows the stream before it asks the adapter with a get of its own.
constexpr Duration kCoverWait = std::chrono::milliseconds(1500);

using Reading = MediaPlaybackService::Reading;
using Current = NowPlayingAdapter::Current;

// Callbacks below capture the gate by address: the gate delivers nothing
// once it is gone, so they never outlive it.
void scriptReadingThen(AdapterGate* gate, ScriptRunner* scripts,
                       std::function<void(Reading)> done) {
    // scriptReading blocks, so it is handed to runAside instead of being called here.
    gate->runAside([scripts] { return MediaPlaybackService::scriptReading(*scripts); },
                   std::move(done));
}

void answerRead(AdapterGate* gate, ScriptRunner* scripts, Current current,
                const std::function<void(Reading)>& done) {
    switch (current.kind) {
        // Silence is a valid answer from an adapter that sees every player, so the scripts are not
        // asked.
        case Current::Kind::nothing:
            return done({NowPlayingState::nothingPlaying(NowPlayingState::kEveryAppHint),
                         std::nullopt, MediaPlaybackService::Route::everyApp});
        case Current::Kind::failed:
            // One failed get is enough to give the adapter up; this read is then answered by the
            // scripts.
            gate->disableAdapter();
            return scriptReadingThen(gate, scripts, done);
        case Current::Kind::playing:
            break;
    }
    // The item must live until the app's name arrives, and a std::function has to be copyable, so
    // the callback shares it. A playing result must carry an item, since it is dereferenced
    // unchecked.
    auto item = std::make_shared<NowPlayingAdapter::Item>(std::move(*current.item));
    std::string appID = item->appID;
    gate->appName(std::move(appID), [item, done](std::string name) {
        done({item->nowPlayingState(name), std::nullopt, MediaPlaybackService::Route::everyApp});
    });
}

}  // namespace

MediaPlaybackService::MediaPlaybackService(std::optional<NowPlayingAdapter> adapter,
                                           Scheduler& main, BackgroundExecutor& executor,
                                           ScriptRunner& scripts, ApplicationNames& names)
    : gate_(AdapterGate::make(std::move(adapter), main, executor, names)), scripts_(&scripts) {}

MediaPlaybackService MediaPlaybackService::located(ProcessRunner& runner, Scheduler& main,
                                                   BackgroundExecutor& executor,
                                                   ScriptRunner& scripts, ApplicationNames& names) {
    return MediaPlaybackService(NowPlayingAdapter::locate(runner, main), main, executor, scripts,
                                names);
}

MediaPlaybackService::~MediaPlaybackService() = default;
MediaPlaybackService::MediaPlaybackService(const MediaPlaybackService&) = default;
MediaPlaybackService& MediaPlaybackService::operator=(const MediaPlaybackService&) = default;

void MediaPlaybackService::read(std::function<void(Reading)> done) {
    AdapterGate* gate = gate_.get();
    ScriptRunner* scripts = scripts_;
    gate->checkAdapter([gate, scripts, done](bool usable) {
        if (!usable) return scriptReadingThen(gate, scripts, done);
        gate->streamReading([gate, scripts, done](std::optional<Current> current) {
            if (current) return answerRead(gate, scripts, std::move(*current), done);
            // No stream reading is at hand, so one get is made. keep receives what get returns,
            // and finished reports that the request is over; every get or seek started through
            // keep must call it when it answers.
            gate->keep([gate, scripts, done](std::function<void()> finished) {
                return gate->adapter()->get(false, [gate, scripts, done, finished](Current c) {
                    finished();
                    answerRead(gate, scripts, std::move(c), done);
                });
            });
        });
    });
}

void MediaPlaybackService::artwork(const NowPlayingState& state,
                                   std::function<void(std::optional<std::vector<uint8_t>>)> done) {
    AdapterGate* gate = gate_.get();
    // Copied because state is only a reference and the answer comes later.
    std::string identifier = state.artworkID;
    gate->checkAdapter([gate, identifier, done](bool usable) {
        if (!usable) return done(std::nullopt);
        gate->awaitStreamReading(
            identifier, kCoverWait, [gate, identifier, done](AdapterGate::StreamCover found) {
                using Kind = AdapterGate::StreamCover::Kind;
                if (found.kind == Kind::cover) return done(std::move(found.bytes));
                // The stream's word that the track has no cover is final; any kind other than
                // these two leads to a get.
                if (found.kind == Kind::noCover) return done(std::nullopt);
                gate->keep([gate, identifier, done](std::function<void()> finished) {
                    return gate->adapter()->get(true, [identifier, done, finished](Current c) {
                        finished();
                        // The track may have changed since the question: asked for "a1" while "b2"
                        // now plays, the answer is none, not the wrong cover. get is passed true
                        // here because the cover bytes are used, while read passes false.
                        if (c.item && c.item->identifier == identifier)
                            return done(c.item->artwork);
                        done(std::nullopt);
                    });
                });
            });
    });
}

void MediaPlaybackService::seek(double seconds, const NowPlayingState::Source& source,
                                std::function<void(bool)> done) {
    AdapterGate* gate = gate_.get();
    // Used both when the adapter is unusable and when its seek reports no move. A source without a
    // seek script answers false. Otherwise true means that the script exited with status 0, not
    // that the new position was read back.
    auto fallback = [gate, scripts = scripts_, seconds, source, done] {
        auto script = seekScript(source, seconds);
        if (!script) return done(false);
        gate->runAside([scripts, script = *script] { return runScript(*scripts, script).ok(); },
                       done);
    };
    gate->checkAdapter([gate, seconds, done, fallback](bool usable) {
        if (!usable) return fallback();
        gate->keep([gate, seconds, done, fallback](std::function<void()> finished) {
            return gate->adapter()->seek(seconds, [done, fallback, finished](bool moved) {
                // The request is closed before the fallback starts, so the adapter call does not
                // stay open while a script runs.
                finished();
                if (moved) return done(true);
                fallback();
            });
        });
    });
}

void MediaPlaybackService::isStreaming(std::function<void(bool)> done) {
    gate_->isStreaming(std::move(done));
}

void MediaPlaybackService::stopStream() {
    gate_->stopStream();
}

}  // namespace tarn
