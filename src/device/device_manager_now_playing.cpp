// Now Playing on the device: the 3 s media pass and the live stream, each
// reading applied to the page, the cover fetched once per track, and the
// page's transport, seek and volume touches with the clock between readings.
// Every answer that arrives later is checked against the track then current.
#include <cmath>

#include "base/log.h"
#include "base/telemetry.h"
#include "device/device_manager.h"
#include "pages/now_playing_page.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Logger mediaLog("nowplaying");
constexpr uint32_t kPlainAccent = 0xFFB020;
constexpr double kSampleTolerance = 1.5;  // seconds a reading may stray from the clock
constexpr Duration kDragInterval = 80ms;
constexpr Duration kLateCoverDelay = 4s;
constexpr Duration kFirstTransportRefresh = 400ms;
constexpr Duration kSecondTransportRefresh = 1200ms;
// How long after a second of the track begins its time is drawn.
constexpr Duration kSecondMargin = 20ms;

double seconds(WallTime::duration d) { return std::chrono::duration<double>(d).count(); }

// Nothing and "" alike have no identity.
std::string identityOf(const NowPlayingState& state) {
    return state.artworkIdentity().value_or("");
}

const char* controlName(MediaControl control) {
    switch (control) {
        case MediaControl::previous: return "previous";
        case MediaControl::playPause: return "playPause";
        case MediaControl::next: return "next";
    }
    return "";
}

}  // namespace

// A neighbour counts only while paging is on.
bool DeviceManager::pagingNeighbourIsNowPlaying() const {
    const DevicePaging& paging = state_.paging;
    return paging.isOn && (paging.previous == DeviceScreen::nowPlaying() ||
                           paging.next == DeviceScreen::nowPlaying());
}

bool DeviceManager::nowPlayingIsShown() const {
    return state_.activeScreen == DeviceScreen::nowPlaying() || pagingNeighbourIsNowPlaying();
}

// The reading is taken from the callback, once the stream has been dealt with. When the page is
// neither shown nor a paging neighbour, the same call stops a running stream and nothing is read.
void DeviceManager::pollMedia() {
    if (!services_.media) return;
    if (state_.state.isCompatible() && nowPlayingIsShown()) {
        syncNowPlayingStream([this, life = guard_.lifetime()] {
            if (life.alive()) refreshNowPlaying();
        });
    } else {
        syncNowPlayingStream();
    }
}

// Brings the stream in line with whether the page is wanted. The result says that a stream is
// wanted, not that one is running, since starting it is answered through callbacks. When no stream
// is wanted, done runs before this returns, without waiting for the stop. If the manager goes away
// in the meantime, done is not called.
bool DeviceManager::syncNowPlayingStream(std::function<void()> done) {
    NowPlayingMedia* media = services_.media.get();
    const Lifetime life = guard_.lifetime();
    if (!media || !state_.state.isCompatible() || !nowPlayingIsShown()) {
        if (media) {
            media->isStreaming([media, life](bool running) {
                if (running && life.alive()) media->stopStream();
            });
        }
        if (done) done();
        return false;
    }
    // Readings of the stream arrive on its thread and are read again on the main thread.
    Scheduler* scheduler = &services_.scheduler;
    // The scheduler is captured by its own pointer so that the stream's thread touches no member
    // of the manager. The lifetime is checked inside the posted task, on the thread that then uses
    // the manager.
    auto onReading = [this, scheduler, life] {
        scheduler->post([this, life] {
            if (life.alive()) refreshNowPlaying();
        });
    };
    media->isStreaming([this, media, life, onReading, done](bool wasStreaming) {
        if (life.expired()) return;
        // The start is requested even if the stream was already running. The earlier state only
        // decides whether to ask again and log, so the message appears when following begins and
        // not on each media pass.
        media->startStream(onReading, [this, media, life, wasStreaming, done] {
            if (life.expired()) return;
            if (wasStreaming) {
                if (done) done();
                return;
            }
            media->isStreaming([this, life, done](bool streaming) {
                if (life.expired()) return;
                if (streaming)
                    log(Direction::system, "Now Playing: following the desktop's Now Playing live");
                if (done) done();
            });
        });
    });
    return true;
}

// The callback is handed on through applyNowPlaying() and runs after the reading is applied. If
// that reading starts a cover request, it waits for the cover's answer too.
void DeviceManager::refreshNowPlaying(std::function<void()> done) {
    if (!services_.media) {
        if (done) done();
        return;
    }
    services_.media->read(
        [this, life = guard_.lifetime(), done](NowPlayingMedia::Reading reading) {
            if (life.alive()) applyNowPlaying(reading, done);
        });
}

void DeviceManager::refreshNowPlayingTask() {
    syncNowPlayingStream([this, life = guard_.lifetime()] {
        if (life.alive()) refreshNowPlaying();
    });
}

// Merges a reading into the state in a fixed order: artwork and accent first, then the position,
// then the comparison with the old state that decides what is redrawn. A cover request comes last,
// so it works on the merged state.
void DeviceManager::applyNowPlaying(const NowPlayingMedia::Reading& reading,
                                    std::function<void()> done) {
    // The route is remembered so that the log gets a line when it changes, not with every reading.
    if (state_.nowPlayingRoute != reading.route) {
        state_.nowPlayingRoute = reading.route;
        if (reading.route == MediaPlaybackService::Route::musicAndSpotify) {
            log(Direction::system,
                "Now Playing: the desktop's Now Playing isn't available to Tarn; reading Apple "
                "Music and Spotify only");
            Telemetry::log(Telemetry::Level::warning, "nowplaying",
                           "Now Playing fell back to Apple Music and Spotify");
        } else {
            log(Direction::system,
                "Now Playing: reading every app through the desktop's Now Playing");
        }
    }
    // An empty blockedPlayer is stored as well, so the same player being refused again after a
    // spell of access is logged anew.
    if (reading.blockedPlayer != state_.nowPlayingBlockedBy) {
        state_.nowPlayingBlockedBy = reading.blockedPlayer;
        if (const auto& name = reading.blockedPlayer) {
            log(Direction::system, "Now Playing: the desktop isn't letting Tarn read " + *name);
            Telemetry::log(Telemetry::Level::warning, "nowplaying",
                           "The desktop refused Now Playing access", {{"player", *name}});
        }
    }

    const std::string identity = identityOf(reading.state);
    NowPlayingState next = reading.state;
    const bool fetches = shouldFetchArtwork(next);
    // Identities are not compared here: while a new track's cover is on its way, the backdrop the
    // device already holds and the cached accent stay in use.
    next.hasArtwork = state_.backdropIdentity.has_value() && fetches;
    next.accent = fetches && state_.cachedBackdrop ? state_.cachedBackdrop->accent : kPlainAccent;

    const NowPlayingState old = state_.nowPlaying;
    const WallTime now = services_.scheduler.wallNow();
    auto& sample = state_.playbackSample;
    bool keepSample = false;
    // Readings stray a little from the clock, and taking each one as it is would make the shown
    // time jump. With a sample of 60 s taken 3 s ago, 63 s is expected: a reading of 62.2 s is
    // within 1.5 s and the sample stays, while one of 70 s, as after a seek in the player, starts
    // a new sample. A change between playing and paused also starts a new one.
    if (sample && old.isPlaying && next.isPlaying) {
        double expected = old.elapsed;
        // Without a duration the clock does not advance, so the reading is compared with the
        // position last shown.
        if (old.duration > 0) {
            expected = sample->position + seconds(now - sample->takenAt);
            expected = expected <= 0 ? 0 : std::min(expected, old.duration);
        }
        keepSample = std::abs(next.elapsed - expected) <= kSampleTolerance;
    }
    if (keepSample)
        next.elapsed = old.elapsed;  // the clock keeps moving the shown position smoothly
    else
        sample = DeviceState::PlaybackSample{next.elapsed, now};
    const bool dragging = state_.scrubFraction.has_value();
    // The finger owns the position during a drag, so the reading must not move it.
    if (dragging) next.elapsed = old.elapsed;

    // Because a kept sample also keeps the old elapsed time, time passing as expected does not
    // count as a difference and causes no redraw.
    const bool equal = next == old;
    // A held page is refreshed for these four fields only. A new position alone is not worth
    // sending to a page that is off screen.
    const bool changed = next.title != old.title || next.artist != old.artist ||
                         next.isPlaying != old.isPlaying || next.accent != old.accent;
    state_.nowPlaying = next;
    state_.onChange();
    if (!equal) {
        if (state_.activeScreen == DeviceScreen::nowPlaying()) {
            if (!dragging) updateNowPlayingScreen();
        } else if (changed) {
            refreshHeldPage(DeviceScreen::nowPlaying());
        }
    }

    // A cover that was not found is not asked for again.
    if (!identity.empty() && identity != state_.requestedArtworkIdentity &&
        identity != state_.failedArtworkIdentity) {
        // Set before the request goes out, so readings that arrive while the cover is still being
        // fetched do not ask for it again.
        state_.requestedArtworkIdentity = identity;
        state_.artworkRequestedAt = services_.scheduler.now();
        mediaLog.debug("track changed; asking for its cover");
        // The callback moves along with the request, hence the return: falling through would call
        // it here as well.
        fetchArtwork(next, identity, std::move(done));
        return;
    }
    if (done) done();
}

// The state and identity are copied into the callback, because the current track may be another
// one by the time the cover arrives.
void DeviceManager::fetchArtwork(const NowPlayingState& state, const std::string& identity,
                                 std::function<void()> done) {
    if (!services_.media) {
        if (done) done();
        return;
    }
    const Lifetime life = guard_.lifetime();
    services_.media->cover(state, true, [this, life, state, identity,
                                         done](NowPlayingMedia::Cover cover) {
        if (life.expired()) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            services_.scheduler.now() - state_.artworkRequestedAt)
                            .count();
        const char* outcome = !cover ? "missing" : cover->isStandIn ? "stood in" : "rendered";
        mediaLog.debug(std::string("cover ") + outcome + " after " + std::to_string(ms) + " ms");
        // Another track's own request decides for it.
        if (identityOf(state_.nowPlaying) != identity) {
            if (done) done();
            return;
        }
        if (!cover) {
            // Recording the identity here is what keeps applyNowPlaying() from asking again, even
            // if another track is requested in between.
            state_.failedArtworkIdentity = identity;
            state_.nowPlaying.hasArtwork = false;
            state_.nowPlaying.accent = kPlainAccent;
            state_.onChange();
            if (state_.activeScreen == DeviceScreen::nowPlaying()) updateNowPlayingScreen();
        } else {
            // Pixels and identity are stored as a pair. sendBackdrop() and
            // queueNowPlayingBackdrop() compare the identity to tell whether the device already
            // has these pixels.
            state_.cachedBackdrop = cover->backdrop;
            state_.cachedArtworkIdentity = identity;
            state_.nowPlaying.accent = cover->backdrop.accent;
            state_.onChange();
            if (state_.activeScreen == DeviceScreen::nowPlaying())
                sendBackdrop();
            else
                refreshHeldPage(DeviceScreen::nowPlaying());
            if (cover->isStandIn) retryLateCover(state, identity);
        }
        if (done) done();
    });
}

void DeviceManager::retryLateCover(const NowPlayingState& state, const std::string& identity) {
    const Lifetime life = guard_.lifetime();
    state_.lateCoverTask = services_.scheduler.after(kLateCoverDelay, [this, life, state,
                                                                       identity] {
        if (life.expired() || !services_.media) return;
        // The track must still be current and the cached backdrop must still be its own. The track
        // is checked again in the answer, since it can change during the request too.
        if (identityOf(state_.nowPlaying) != identity || state_.cachedArtworkIdentity != identity)
            return;
        services_.media->cover(state, false, [this, life, identity](NowPlayingMedia::Cover cover) {
            if (life.expired() || !cover || identityOf(state_.nowPlaying) != identity) return;
            state_.cachedBackdrop = cover->backdrop;
            state_.nowPlaying.accent = cover->backdrop.accent;
            // The placeholder on the device goes; the next upload sends the cover.
            if (state_.backdropIdentity == identity) state_.backdropIdentity.reset();
            state_.onChange();
            log(Direction::system,
                "Now Playing: the cover arrived after the track; replacing the stand-in");
            if (state_.activeScreen == DeviceScreen::nowPlaying()) sendBackdrop();
        });
    });
}

// Uploads the cached cover if the device lacks it, then redraws the page. The image is queued
// ahead of the update that turns the artwork on, so the page does not refer to a backdrop that has
// yet to be sent.
void DeviceManager::sendBackdrop() {
    if (!state_.cachedBackdrop) return;
    const bool deviceHasIt =
        state_.backdropIdentity && state_.backdropIdentity == state_.cachedArtworkIdentity;
    // With the image on the device but hasArtwork still off, the upload is skipped and only the
    // page update goes out.
    if (deviceHasIt && state_.nowPlaying.hasArtwork) return;
    if (!deviceHasIt) {
        queueFullScreenImage(state_.cachedBackdrop->pixels);
        state_.backdropIdentity = state_.cachedArtworkIdentity;
    }
    state_.nowPlaying.hasArtwork = true;
    state_.onChange();
    updateNowPlayingScreen();
}

void DeviceManager::queueNowPlayingBackdrop() {
    // A held page shows the cover only once the device holds its backdrop.
    if (!state_.cachedBackdrop || !shouldFetchArtwork(state_.nowPlaying)) return;
    if (state_.cachedArtworkIdentity != identityOf(state_.nowPlaying)) return;
    if (state_.backdropIdentity == state_.cachedArtworkIdentity) return;
    // Only the image is queued. Unlike sendBackdrop(), this neither sets hasArtwork nor redraws
    // the page.
    queueFullScreenImage(state_.cachedBackdrop->pixels);
    state_.backdropIdentity = state_.cachedArtworkIdentity;
}

void DeviceManager::updateNowPlayingScreen() {
    // Off screen, the page is refreshed as a held page instead, so callers need not check which
    // screen is active.
    if (state_.activeScreen != DeviceScreen::nowPlaying()) {
        refreshHeldPage(DeviceScreen::nowPlaying());
        return;
    }
    const PageIndicator indicator = pageIndicator(DeviceScreen::nowPlaying(), screenOrder());
    enqueue({ScreenBuilder::nowPlayingUpdate(state_.nowPlaying, takeSequence(), indicator)});
    updateVolumeRow();
}

void DeviceManager::mediaControl(MediaControl control) {
    if (!state_.state.isCompatible()) return;
    // The control's own enum value is the index, so this order must follow that of MediaControl:
    // previous, play or pause, next.
    static constexpr MediaKey keys[] = {MediaKey::previousTrack, MediaKey::playPause,
                                        MediaKey::nextTrack};
    keys_.sendMediaKey(keys[static_cast<size_t>(control)]);
    if (control == MediaControl::playPause) {
        // The glyph flips before any reading confirms it.
        state_.nowPlaying.isPlaying = !state_.nowPlaying.isPlaying;
        // The clock restarts from the shown position, or time spent paused would count as played.
        // Paused at 50 s and resumed 30 s later, the old sample would put the track at 80 s or
        // beyond.
        state_.playbackSample =
            DeviceState::PlaybackSample{state_.nowPlaying.elapsed, services_.scheduler.wallNow()};
        state_.onChange();
        updateNowPlayingScreen();
    }
    log(Direction::system, std::string("Media control: ") + controlName(control));
    refreshNowPlayingTask();
    if (control == MediaControl::playPause) return;

    // The player takes a moment to change track: read again after 0.4 s and 1.2 s more.
    const Lifetime life = guard_.lifetime();
    // Asked again at each step, as the device may have gone or the page may have been left during
    // the wait.
    auto stillWanted = [this, life] {
        return life.alive() && state_.state.isCompatible() && nowPlayingIsShown();
    };
    // Finished tasks are dropped before one is added, so repeated presses do not pile up old
    // handles.
    pruneMediaTasks();
    mediaTasks_.push_back(services_.scheduler.after(
        kFirstTransportRefresh, [this, stillWanted] {
            if (!stillWanted()) return;
            // The second wait starts from the callback, that is, after the first reading has been
            // applied and any cover it asked for has been answered.
            refreshNowPlaying([this, stillWanted] {
                pruneMediaTasks();
                mediaTasks_.push_back(
                    services_.scheduler.after(kSecondTransportRefresh, [this, stillWanted] {
                        if (stillWanted()) refreshNowPlaying();
                    }));
            });
        }));
}

void DeviceManager::pruneMediaTasks() {
    std::erase_if(mediaTasks_, [](const TaskHandle& task) { return !task.active(); });
}

void DeviceManager::scrubSeek(const TouchPayload& touch) {
    // The bar starts at x = 228 and is 240 wide. A touch at 348 gives 120 / 240 = 0.5, one at 200
    // is held at 0 and one at 468 or beyond gives 1.
    const double fraction = std::clamp((static_cast<double>(touch.x) - 228) / 240, 0.0, 1.0);
    if (state_.scrubFraction != fraction) {
        state_.scrubFraction = fraction;
        state_.onChange();
    }
    const WallTime now = services_.scheduler.wallNow();
    if (touch.phase == TouchPhase::move) {
        // Frames are limited to one per 80 ms, but the fraction above is stored for every touch,
        // so the state keeps up with the finger between frames.
        if (now - state_.lastScrubFrame < kDragInterval) return;
        state_.lastScrubFrame = now;
        enqueue({ScreenBuilder::scrubFrame(state_.nowPlaying, takeSequence(), fraction)});
        return;
    }
    // A touch that is neither a move nor a release sets the fraction and nothing more.
    if (touch.phase != TouchPhase::up) return;

    // Cleared before anything else on release, even if the page has been left: while a fraction is
    // set, the playback clock stands still and readings cannot move the position.
    state_.scrubFraction.reset();
    state_.onChange();
    if (state_.activeScreen != DeviceScreen::nowPlaying()) return;
    // Half of a 240 s track gives 120 s. A track without a duration gives 0.
    const double target = fraction * state_.nowPlaying.duration;
    state_.nowPlaying.elapsed = target;
    // The clock runs on from the target at once, and the next reading is judged against it rather
    // than against the position before the drag.
    state_.playbackSample = DeviceState::PlaybackSample{target, now};
    enqueue({Frame{takeSequence(), PatchPayload{ScreenBuilder::scrubEndOps(state_.nowPlaying)}}});
    log(Direction::system, "Seek to " + NowPlayingState::formatTime(target));
    if (!services_.media) return;
    // Copied now, so that the message names the player that was asked, even if the track changes
    // before the answer.
    const NowPlayingState::Source source = state_.nowPlaying.source;
    services_.media->seek(target, source, [this, life = guard_.lifetime(),
                                           source](bool accepted) {
        if (life.expired()) return;
        if (!accepted) {
            const std::string player = source.kind() == NowPlayingState::Source::Kind::none
                                           ? std::string("No player")
                                           : source.playerName();
            log(Direction::system, player + " did not accept the seek");
        }
        // Read again whether or not the seek was accepted. After a refusal this brings the real
        // position back.
        refreshNowPlaying();
    });
}

void DeviceManager::dragVolume(const TouchPayload& touch) {
    const int percent = ScreenBuilder::volumePercent(touch.x);
    SystemVolume& volume = *services_.systemVolume;
    // The release skips the interval check below, so the final level is set even right after a
    // move.
    if (touch.phase == TouchPhase::up) {
        state_.volumeDragging = false;
        state_.onChange();
        volume.setLevel(percent);
        log(Direction::system, "Volume " + (volume.level ? std::to_string(*volume.level) + "%"
                                                         : std::string("unchanged")));
        return;
    }
    const WallTime now = services_.scheduler.wallNow();
    // Moves inside the interval are dropped, not queued. The next one carries its own position, so
    // nothing needs catching up.
    if (now - state_.lastVolumeSet < kDragInterval) return;
    state_.lastVolumeSet = now;
    volume.setLevel(percent);
}

// Draws the position when its text changes and arms the next call. Dropping the pending call first
// means that callers with their own timing do not leave two chains running. Nothing is armed while
// paused, during a drag or away from the page.
void DeviceManager::advancePlaybackClock(WallTime now) {
    state_.playbackClockTask.cancel();
    const NowPlayingState& playing = state_.nowPlaying;
    if (state_.activeScreen != DeviceScreen::nowPlaying() || state_.scrubFraction ||
        !playing.isPlaying || !state_.playbackSample)
        return;
    double position = playing.elapsed;
    double next = 0;  // when the shown second runs out
    if (playing.duration > 0) {
        const auto& sample = *state_.playbackSample;
        // The position comes from the sample and not from the last drawn time, so delays do not
        // add up. With a sample of 61.3 s taken 2.5 s ago it is 63.8 s, which leaves 0.2 s until
        // second 64, and the next call is due after 220 ms.
        const double p = sample.position + seconds(now - sample.takenAt);
        position = std::min(p <= 0 ? 0 : p, playing.duration);
        next = std::floor(position) + 1 - position;
    }
    // Comparing the formatted texts sends a frame only when the device would show something
    // different. The stored elapsed time moves on only then.
    if (NowPlayingState::formatTime(position) != NowPlayingState::formatTime(playing.elapsed)) {
        state_.nowPlaying.elapsed = position;
        state_.onChange();
        enqueue(
            {Frame{takeSequence(), PatchPayload{ScreenBuilder::progressOps(state_.nowPlaying)}}});
    }
    // The tick runs at a phase of its own and may come a little early or
    // late: each second of the track is drawn just after it begins instead,
    // so none is shown twice or skipped.
    if (next <= 0 || position >= playing.duration) return;
    state_.playbackClockTask = services_.scheduler.after(
        secondsDuration(next) + kSecondMargin, [this, life = guard_.lifetime()] {
            if (life.alive() && state_.state.isCompatible())
                advancePlaybackClock(services_.scheduler.wallNow());
        });
}

}  // namespace tarn
