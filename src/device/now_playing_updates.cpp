/*
 * Turns readings of the desktop's media into patches, images and log lines for the device, and
 * turns touches on the page into seeks, volume changes and media keys. A reading passes through
 * apply, which merges it with the fields, sends what changed and may start a cover fetch; the
 * cover's answer then goes through sendBackdrop to the link. Between readings advancePlaybackClock
 * moves the position on from playbackSample, which apply, a finished seek and play/pause restart.
 * A running seek drag holds both off. Media answers and timers check the lifetime guard before
 * touching the object, and cover answers also check the track.
 */
#include "device/now_playing_updates.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/telemetry.h"
#include "device/full_screen_image.h"
#include "pages/now_playing_page.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Logger mediaLog("nowplaying");
constexpr uint32_t kPlainAccent = 0xFFB020;
// A reading further off than this counts as a jump, such as a seek made in the player, and
// restarts the clock from the reading.
constexpr double kSampleTolerance = 1.5;  // seconds a reading may stray from the clock
// Shared by seek frames and volume changes, each measured from its own last send.
constexpr Duration kDragInterval = 80ms;
constexpr Duration kLateCoverDelay = 4s;
constexpr Duration kFirstTransportRefresh = 400ms;
constexpr Duration kSecondTransportRefresh = 1200ms;
// How long after a second of the track begins its time is drawn.
constexpr Duration kSecondMargin = 20ms;

// Keeps the fraction: 1500 ms gives 1.5, where whole seconds would lose the half that the clock
// needs.
double seconds(WallTime::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Nothing and "" alike have no identity.
std::string identityOf(const NowPlayingState& state) {
    return state.artworkIdentity().value_or("");
}

const char* controlName(MediaControl control) {
    switch (control) {
        case MediaControl::previous:
            return "previous";
        case MediaControl::playPause:
            return "playPause";
        case MediaControl::next:
            return "next";
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return "";
}

using Direction = LogEntry::Direction;

}  // namespace

// The neighbours count only while paging is on, so values left in previous or next after it stops
// have no effect.
bool NowPlayingUpdates::isPagingNeighbour() const {
    const DevicePaging& paging = state_.session.paging;
    return paging.isOn && (paging.previous == DeviceScreen::nowPlaying() ||
                           paging.next == DeviceScreen::nowPlaying());
}

// A held neighbour counts as shown here, so it keeps the stream and the readings going. Code that
// patches the page in place tests activeScreen alone instead.
bool NowPlayingUpdates::isShown() const {
    return navigator_.fields().activeScreen == DeviceScreen::nowPlaying() || isPagingNeighbour();
}

// Does its work with the page away too: the else branch is what stops a stream left running once
// the page is gone or the link is no longer compatible.
void NowPlayingUpdates::poll() {
    if (!media_) return;
    if (state_.state.isCompatible() && isShown()) {
        syncStream([this, life = guard_.lifetime()] {
            if (life.alive()) refresh();
        });
    } else {
        syncStream();
    }
}

// The result tells which way was chosen, not that the stream runs: the start is still waiting on
// callbacks when true is returned. done runs at once on the stopping path and after the start on
// the other, and is dropped if this object dies first.
bool NowPlayingUpdates::syncStream(std::function<void()> done) {
    NowPlayingMedia* media = media_;
    const Lifetime life = guard_.lifetime();
    if (!media || !state_.state.isCompatible() || !isShown()) {
        if (media) {
            media->isStreaming([media, life](bool running) {
                if (running && life.alive()) media->stopStream();
            });
        }
        if (done) done();
        return false;
    }
    // Readings of the stream arrive on its thread and are read again on the main thread.
    auto onReading = [this, life] {
        scheduler_.post([this, life] {
            if (life.alive()) refresh();
        });
    };
    // Whether the stream ran before is asked first, because startStream is called either way. Only
    // a change from stopped to running is logged, so the repeated passes of poll do not fill the
    // log.
    media->isStreaming([this, media, life, onReading, done](bool wasStreaming) {
        if (life.expired()) return;
        media->startStream(onReading, [this, media, life, wasStreaming, done] {
            if (life.expired()) return;
            if (wasStreaming) {
                if (done) done();
                return;
            }
            // Asked again after the start, so the log line appears only if the stream did come up.
            media->isStreaming([this, life, done](bool streaming) {
                if (life.expired()) return;
                if (streaming)
                    link_.log(Direction::system,
                              "Now Playing: following the desktop's Now Playing live");
                if (done) done();
            });
        });
    });
    return true;
}

// Without media done runs at once, so a caller's chain goes on. If the object dies before the
// reading arrives, done is dropped with it.
void NowPlayingUpdates::refresh(std::function<void()> done) {
    if (!media_) {
        if (done) done();
        return;
    }
    media_->read([this, life = guard_.lifetime(), done](NowPlayingMedia::Reading reading) {
        if (life.alive()) apply(reading, done);
    });
}

// The reading follows on both paths of syncStream, so unlike poll this reads even when the page is
// not shown.
void NowPlayingUpdates::refreshTask() {
    syncStream([this, life = guard_.lifetime()] {
        if (life.alive()) refresh();
    });
}

// Merges one reading into the fields in a fixed order: log changes of source, settle artwork and
// accent, settle the position, store and send, then ask for a cover. The old state has to be
// compared before it is overwritten, and the cover request needs the new state already stored,
// since its answer is checked against it.
void NowPlayingUpdates::apply(const NowPlayingMedia::Reading& reading, std::function<void()> done) {
    // The field starts empty, which differs from any route, so the first route read is logged too.
    if (fields_.nowPlayingRoute != reading.route) {
        fields_.nowPlayingRoute = reading.route;
        if (reading.route == MediaPlaybackService::Route::musicAndSpotify) {
            link_.log(
                Direction::system,
                "Now Playing: the desktop's Now Playing isn't available to Tarn; reading Apple "
                "Music and Spotify only");
            Telemetry::log(Telemetry::Level::warning, "nowplaying",
                           "Now Playing fell back to Apple Music and Spotify");
        } else {
            link_.log(Direction::system,
                      "Now Playing: reading every app through the desktop's Now Playing");
        }
    }
    // A reading without a refusal clears the field silently, so a later refusal by the same player
    // is logged again.
    if (reading.blockedPlayer != fields_.nowPlayingBlockedBy) {
        fields_.nowPlayingBlockedBy = reading.blockedPlayer;
        if (const auto& name = reading.blockedPlayer) {
            link_.log(Direction::system,
                      "Now Playing: the desktop isn't letting Tarn read " + *name);
            Telemetry::log(Telemetry::Level::warning, "nowplaying",
                           "The desktop refused Now Playing access", {{"player", *name}});
        }
    }

    const std::string identity = identityOf(reading.state);
    NowPlayingState next = reading.state;
    const bool fetches = shouldFetchArtwork(next);
    next.hasArtwork = state_.backdropIdentity.has_value() && fetches;
    // The cached backdrop may still be the previous track's. Its accent then stays until the new
    // cover arrives or is found missing.
    next.accent = fetches && fields_.cachedBackdrop ? fields_.cachedBackdrop->accent : kPlainAccent;

    // A copy, because the field is overwritten below while the old values are still compared.
    const NowPlayingState old = fields_.nowPlaying;
    const WallTime now = scheduler_.wallNow();
    auto& sample = fields_.playbackSample;
    bool keepSample = false;
    if (sample && old.isPlaying && next.isPlaying) {
        double expected = old.elapsed;
        // elapsed moves only when its text changes, so it can lag the clock by almost a second.
        // With a known duration the expected position therefore comes from the sample, held
        // between 0 and the duration.
        if (old.duration > 0) {
            expected = sample->position + seconds(now - sample->takenAt);
            expected = expected <= 0 ? 0 : std::min(expected, old.duration);
        }
        // With a sample of 60 s taken 3 s ago, 63 is expected. A reading of 64.2 is 1.2 off and
        // keeps the sample; one of 65 is 2 off and replaces it.
        keepSample = std::abs(next.elapsed - expected) <= kSampleTolerance;
    }
    if (keepSample)
        next.elapsed = old.elapsed;  // the clock keeps moving the shown position smoothly
    else
        sample = PlaybackSample{next.elapsed, now};
    const bool dragging = drag_.scrubFraction.has_value();
    // The finger owns the bar during a drag, so the stored position stays where it was. That is
    // also the position cancelDrag puts back.
    if (dragging) next.elapsed = old.elapsed;

    // When the sample was kept and nothing else differs, elapsed was copied from old, so the
    // states are equal and nothing is sent.
    const bool equal = next == old;
    const bool changed = next.title != old.title || next.artist != old.artist ||
                         next.isPlaying != old.isPlaying || next.accent != old.accent;
    fields_.nowPlaying = next;
    onChange();
    // A held page shows no position, so only what it shows sends it again.
    const bool shown = navigator_.fields().activeScreen == DeviceScreen::nowPlaying();
    // The shown page takes any difference, but none during a seek drag, where an update would
    // disturb the bar under the finger.
    if (!equal && (shown ? !dragging : changed)) updateScreen();

    // A cover that was not found is not asked for again.
    if (!identity.empty() && identity != fields_.requestedArtworkIdentity &&
        identity != fields_.failedArtworkIdentity) {
        // Set before the answer is in, so readings that arrive meanwhile do not ask for the same
        // cover again. Only the latest track is remembered: going from A to B and back to A asks
        // for A again, unless it is the one that failed.
        fields_.requestedArtworkIdentity = identity;
        fields_.artworkRequestedAt = scheduler_.now();
        mediaLog.debug("track changed; asking for its cover");
        // done is handed on and the return keeps it from running twice; it runs once the cover is
        // settled.
        fetchArtwork(next, identity, std::move(done));
        return;
    }
    if (done) done();
}

void NowPlayingUpdates::fetchArtwork(const NowPlayingState& state, const std::string& identity,
                                     std::function<void()> done) {
    if (!media_) {
        if (done) done();
        return;
    }
    const Lifetime life = guard_.lifetime();
    media_->cover(state, true, [this, life, state, identity, done](NowPlayingMedia::Cover cover) {
        if (life.expired()) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            scheduler_.now() - fields_.artworkRequestedAt)
                            .count();
        const char* outcome = !cover ? "missing" : cover->isStandIn ? "stood in" : "rendered";
        // The track may have changed while the cover was made. Storing it then would put the old
        // cover and accent on the new track, or mark the wrong one as failed.
        mediaLog.debug(std::string("cover ") + outcome + " after " + std::to_string(ms) + " ms");
        // Another track's own request decides for it.
        if (identityOf(fields_.nowPlaying) != identity) {
            if (done) done();
            return;
        }
        if (!cover) {
            // From here shouldFetchArtwork is false for this track, so later readings keep the
            // plain accent and no artwork.
            fields_.failedArtworkIdentity = identity;
            fields_.nowPlaying.hasArtwork = false;
            fields_.nowPlaying.accent = kPlainAccent;
            onChange();
            if (navigator_.fields().activeScreen == DeviceScreen::nowPlaying()) updateScreen();
        } else {
            fields_.cachedBackdrop = cover->backdrop;
            // Backdrop and identity must change together: sendBackdrop and queueHeldBackdrop
            // compare this identity, not the pixels, with what the device holds.
            fields_.cachedArtworkIdentity = identity;
            fields_.nowPlaying.accent = cover->backdrop.accent;
            onChange();
            screen_.redraw(DeviceScreen::nowPlaying(), [this] { sendBackdrop(); });
            if (cover->isStandIn) retryLateCover(state, identity);
        }
        if (done) done();
    });
}

void NowPlayingUpdates::retryLateCover(const NowPlayingState& state, const std::string& identity) {
    const Lifetime life = guard_.lifetime();
    lateCoverTask_ = scheduler_.after(kLateCoverDelay, [this, life, state, identity] {
        if (life.expired() || !media_) return;
        if (identityOf(fields_.nowPlaying) != identity || fields_.cachedArtworkIdentity != identity)
            return;
        media_->cover(state, false, [this, life, identity](NowPlayingMedia::Cover cover) {
            if (life.expired() || !cover || identityOf(fields_.nowPlaying) != identity) return;
            fields_.cachedBackdrop = cover->backdrop;
            fields_.nowPlaying.accent = cover->backdrop.accent;
            // The placeholder on the device goes; the next upload sends the cover.
            if (state_.backdropIdentity == identity) state_.backdropIdentity.reset();
            onChange();
            link_.log(Direction::system,
                      "Now Playing: the cover arrived after the track; replacing the stand-in");
            // A held page gets nothing here. With the device's identity cleared, queueHeldBackdrop
            // can upload the new cover later.
            if (navigator_.fields().activeScreen == DeviceScreen::nowPlaying()) sendBackdrop();
        });
    });
}

// Three cases: the device holds the backdrop and the page shows it, so nothing is sent; the device
// holds it but the page does not show it, so only the page is updated; otherwise the image is
// queued first and the page update follows it.
void NowPlayingUpdates::sendBackdrop() {
    if (!fields_.cachedBackdrop) return;
    // The first test matters: two empty optionals compare equal, and an empty identity must not
    // count as held.
    const bool deviceHasIt =
        state_.backdropIdentity && state_.backdropIdentity == fields_.cachedArtworkIdentity;
    if (deviceHasIt && fields_.nowPlaying.hasArtwork) return;
    if (!deviceHasIt) {
        queueFullScreenImage(link_, fields_.cachedBackdrop->pixels);
        // Noted when queued, not when received; imagesLost clears it if the device loses its
        // images or the link goes down.
        state_.backdropIdentity = fields_.cachedArtworkIdentity;
    }
    fields_.nowPlaying.hasArtwork = true;
    onChange();
    updateScreen();
}

std::vector<PatchOp> NowPlayingUpdates::page(const std::string& clockText,
                                             const PageIndicator& indicator, bool held) {
    const bool fetches = shouldFetchArtwork(fields_.nowPlaying);
    if (!held) {
        // Writes to the stored state, so that sendBackdrop knows whether the page being built
        // already shows a cover. The held branch works on a copy and leaves the stored state
        // alone.
        fields_.nowPlaying.hasArtwork = state_.backdropIdentity.has_value() && fetches;
        return ScreenBuilder::nowPlayingPage(fields_.nowPlaying, clockText, indicator,
                                             volumeSnapshot());
    }
    NowPlayingState shown = fields_.nowPlaying;
    shown.hasArtwork = state_.backdropIdentity &&
                       state_.backdropIdentity == fields_.cachedArtworkIdentity && fetches;
    return ScreenBuilder::nowPlayingPage(shown, clockText, indicator, volumeSnapshot());
}

// The row's kind is noted at once, because volumeRowFits compares with it from now on. The reading
// is posted, so its updates come after the call that is drawing the page.
void NowPlayingUpdates::drawn() {
    fields_.volumeRowIsSlider = volumeSnapshot().level.has_value();
    scheduler_.post([this, life = guard_.lifetime()] {
        if (life.expired()) return;
        syncStream();
        refresh();
    });
}

bool NowPlayingUpdates::shouldFetchArtwork(const NowPlayingState& state) const {
    auto identity = state.artworkIdentity();
    return identity && *identity != fields_.failedArtworkIdentity;
}

void NowPlayingUpdates::queueHeldBackdrop() {
    // A held page shows the cover only once the device holds its backdrop.
    if (!fields_.cachedBackdrop || !shouldFetchArtwork(fields_.nowPlaying)) return;
    // During a track change the cache still holds the former track's backdrop, which must not be
    // uploaded for the new one.
    if (fields_.cachedArtworkIdentity != identityOf(fields_.nowPlaying)) return;
    if (state_.backdropIdentity == fields_.cachedArtworkIdentity) return;
    queueFullScreenImage(link_, fields_.cachedBackdrop->pixels);
    state_.backdropIdentity = fields_.cachedArtworkIdentity;
}

// The sequence number is taken inside the callback, as the frame is built, so it follows frames
// queued before the redraw ran. The volume row goes out as a frame of its own.
void NowPlayingUpdates::updateScreen() {
    screen_.redraw(DeviceScreen::nowPlaying(), [this] {
        const PageIndicator indicator = navigator_.pageIndicator();
        link_.enqueue(
            {ScreenBuilder::nowPlayingUpdate(fields_.nowPlaying, link_.takeSequence(), indicator)});
        updateVolumeRow();
    });
}

void NowPlayingUpdates::mediaControl(MediaControl control) {
    if (!state_.state.isCompatible()) return;
    // Indexed by the value of MediaControl, so the order here must match the order of its
    // enumerators.
    static constexpr MediaKey keys[] = {MediaKey::previousTrack, MediaKey::playPause,
                                        MediaKey::nextTrack};
    keys_.sendMediaKey(keys[static_cast<size_t>(control)]);
    if (control == MediaControl::playPause) {
        // The glyph flips before any reading confirms it.
        fields_.nowPlaying.isPlaying = !fields_.nowPlaying.isPlaying;
        // The clock restarts from the shown position. With the old sample, time spent paused since
        // it was taken would count as played on resuming.
        fields_.playbackSample = PlaybackSample{fields_.nowPlaying.elapsed, scheduler_.wallNow()};
        onChange();
        updateScreen();
    }
    link_.log(Direction::system, std::string("Media control: ") + controlName(control));
    refreshTask();
    if (control == MediaControl::playPause) return;

    // The player takes a moment to change track: read again after 0.4 s and 1.2 s more.
    const Lifetime life = guard_.lifetime();
    // Tested when each timer fires, since the page or the link may be gone by then. alive() comes
    // first so that members are read only while the object exists.
    auto stillWanted = [this, life] {
        return life.alive() && state_.state.isCompatible() && isShown();
    };
    pruneTransportTasks();
    transportTasks_.push_back(scheduler_.after(kFirstTransportRefresh, [this, stillWanted] {
        if (!stillWanted()) return;
        // The second wait starts when this reading and any cover fetch it began are done, not at
        // the button press.
        refresh([this, stillWanted] {
            pruneTransportTasks();
            transportTasks_.push_back(
                scheduler_.after(kSecondTransportRefresh, [this, stillWanted] {
                    if (stillWanted()) refresh();
                }));
        });
    }));
}

// Drops the handles of finished tasks, which would otherwise pile up with each press of previous
// or next.
void NowPlayingUpdates::pruneTransportTasks() {
    std::erase_if(transportTasks_, [](const TaskHandle& task) { return !task.active(); });
}

bool NowPlayingUpdates::beginDrag(const TouchPayload& touch) {
    // A seek target is a fraction of the duration, so without a source or a known duration the bar
    // cannot be dragged and the touch is tried on the volume row.
    if (fields_.nowPlaying.source.kind() != NowPlayingState::Source::Kind::none &&
        fields_.nowPlaying.duration > 0) {
        if (auto fraction = ScreenBuilder::seekFraction(touch.x, touch.y)) {
            drag_.scrubFraction = *fraction;
            drag_.lastScrubFrame = scheduler_.wallNow();
            link_.enqueue(
                {ScreenBuilder::scrubFrame(fields_.nowPlaying, link_.takeSequence(), *fraction)});
            return true;
        }
    }
    // Covers both an undrawn row, where the field is empty, and a row drawn without a slider.
    if (fields_.volumeRowIsSlider != true) return false;
    auto hit = ScreenBuilder::volumeRowTouch(touch.x, touch.y, volume_.level);
    // A touch on the mute glyph starts no drag and is left for tap.
    if (!hit || hit->kind != ScreenBuilder::VolumeTouch::Kind::setLevel) return false;
    drag_.volumeDragging = true;
    drag_.lastVolumeSet = scheduler_.wallNow();
    volume_.setLevel(hit->percent);
    return true;
}

bool NowPlayingUpdates::continueDrag(const TouchPayload& touch) {
    if (drag_.scrubFraction)
        scrubSeek(touch);
    else if (drag_.volumeDragging)
        dragVolume(touch);
    else
        return false;
    return true;
}

// Only the seek bar is put back, and only on the shown page. A volume drag leaves the level it
// last set.
void NowPlayingUpdates::cancelDrag() {
    if (drag_.scrubFraction && navigator_.fields().activeScreen == DeviceScreen::nowPlaying())
        link_.enqueue({Frame{link_.takeSequence(),
                             PatchPayload{ScreenBuilder::scrubEndOps(fields_.nowPlaying)}}});
    drag_.scrubFraction.reset();
    drag_.volumeDragging = false;
}

void NowPlayingUpdates::tap(TouchPoint at) {
    if (auto control = ScreenBuilder::transportButtonAt(at.x, at.y)) {
        mediaControl(*control);
        return;
    }
    if (!fields_.volumeRowIsSlider) return;
    auto hit = ScreenBuilder::volumeRowTouch(at.x, at.y, volume_.level);
    if (!hit || hit->kind != ScreenBuilder::VolumeTouch::Kind::toggleMute) return;
    volume_.backend().setMute(!volume_.isMuted);
    volume_.refresh();
    // Names the state read after the refresh, not the one asked for.
    link_.log(Direction::system, volume_.isMuted ? "Volume muted" : "Volume unmuted");
}

void NowPlayingUpdates::scrubSeek(const TouchPayload& touch) {
    // Only x counts once the drag runs, so the finger may stray above or below the bar without
    // ending it.
    const double fraction = ScreenBuilder::seekFractionAlong(touch.x);
    if (drag_.scrubFraction != fraction) {
        drag_.scrubFraction = fraction;
        onChange();
    }
    const WallTime now = scheduler_.wallNow();
    if (touch.phase == TouchPhase::move) {
        // Moves that come too soon are dropped, not queued: with a frame sent at 0 ms, moves at 30
        // and 60 ms send nothing and one at 90 ms does. The fraction is stored above regardless,
        // and lifting the finger is not limited, so the final position is not lost.
        if (now - drag_.lastScrubFrame < kDragInterval) return;
        drag_.lastScrubFrame = now;
        link_.enqueue(
            {ScreenBuilder::scrubFrame(fields_.nowPlaying, link_.takeSequence(), fraction)});
        return;
    }
    if (touch.phase != TouchPhase::up) return;

    // Ends the drag before the page test, so lifting the finger after the page has gone still
    // frees the bar, but seeks nowhere.
    drag_.scrubFraction.reset();
    onChange();
    if (navigator_.fields().activeScreen != DeviceScreen::nowPlaying()) return;
    // A fraction of 0.25 in a 240 s track gives 60 s.
    const double target = fraction * fields_.nowPlaying.duration;
    fields_.nowPlaying.elapsed = target;
    // The page takes the target before the player answers. Restarting the clock there lets the
    // next reading, if near the target, keep the sample.
    fields_.playbackSample = PlaybackSample{target, now};
    link_.enqueue({Frame{link_.takeSequence(),
                         PatchPayload{ScreenBuilder::scrubEndOps(fields_.nowPlaying)}}});
    link_.log(Direction::system, "Seek to " + NowPlayingState::formatTime(target));
    if (!media_) return;
    const NowPlayingState::Source source = fields_.nowPlaying.source;
    // The source is copied, so a refusal is logged under the player that was asked even if another
    // has taken over since.
    media_->seek(target, source, [this, life = guard_.lifetime(), source](bool accepted) {
        if (life.expired()) return;
        if (!accepted) {
            const std::string player = source.kind() == NowPlayingState::Source::Kind::none
                                           ? std::string("No player")
                                           : source.playerName();
            link_.log(Direction::system, player + " did not accept the seek");
        }
        // Read again whether accepted or not: after a refusal the reading brings back the player's
        // own position.
        refresh();
    });
}

void NowPlayingUpdates::dragVolume(const TouchPayload& touch) {
    const int percent = ScreenBuilder::volumePercent(touch.x);
    if (touch.phase == TouchPhase::up) {
        drag_.volumeDragging = false;
        onChange();
        // Set without the rate limit, so the level where the finger lifts is applied even right
        // after another change.
        volume_.setLevel(percent);
        link_.log(Direction::system,
                  "Volume " + (volume_.level ? std::to_string(*volume_.level) + "%"
                                             : std::string("unchanged")));
        return;
    }
    const WallTime now = scheduler_.wallNow();
    // As with seeking, events inside the interval are dropped; the level set on lifting makes up
    // for them.
    if (now - drag_.lastVolumeSet < kDragInterval) return;
    drag_.lastVolumeSet = now;
    volume_.setLevel(percent);
}

void NowPlayingUpdates::advancePlaybackClock(WallTime now) {
    // Cancelled first, so a call from elsewhere replaces the waiting tick and does not start a
    // second chain. It also stops the clock when a test below returns.
    playbackClockTask_.cancel();
    const NowPlayingState& playing = fields_.nowPlaying;
    if (navigator_.fields().activeScreen != DeviceScreen::nowPlaying() || drag_.scrubFraction ||
        !playing.isPlaying || !fields_.playbackSample)
        return;
    double position = playing.elapsed;
    double next = 0;  // when the shown second runs out
    if (playing.duration > 0) {
        const auto& sample = *fields_.playbackSample;
        // Worked out from the sample each time, not added to the last position, so timer delays do
        // not build up.
        const double p = sample.position + seconds(now - sample.takenAt);
        position = std::min(p <= 0 ? 0 : p, playing.duration);
        // At 62.25 s this gives 0.75, and with the 20 ms margin the next tick lands at about
        // 63.02, just inside the new second.
        next = std::floor(position) + 1 - position;
    }
    if (NowPlayingState::formatTime(position) != NowPlayingState::formatTime(playing.elapsed)) {
        fields_.nowPlaying.elapsed = position;
        onChange();
        link_.enqueue({Frame{link_.takeSequence(),
                             PatchPayload{ScreenBuilder::progressOps(fields_.nowPlaying)}}});
    }
    // The tick runs at a phase of its own and may come a little early or
    // late: each second of the track is drawn just after it begins instead,
    // so none is shown twice or skipped.
    if (next <= 0 || position >= playing.duration) return;
    playbackClockTask_ =
        scheduler_.after(secondsDuration(next) + kSecondMargin, [this, life = guard_.lifetime()] {
            if (life.alive() && state_.state.isCompatible())
                advancePlaybackClock(scheduler_.wallNow());
        });
}

bool NowPlayingUpdates::volumeRowFits() const {
    if (navigator_.fields().activeScreen != DeviceScreen::nowPlaying() ||
        !fields_.volumeRowIsSlider)
        return false;
    // A level needs the slider and no level needs the other row. Patching a row of the wrong kind
    // is what this prevents.
    return volume_.level.has_value() == *fields_.volumeRowIsSlider;
}

void NowPlayingUpdates::volumeChanged() {
    if (!state_.state.isConnected() ||
        navigator_.fields().activeScreen != DeviceScreen::nowPlaying() ||
        !fields_.volumeRowIsSlider)
        return;
    if (volumeRowFits())
        updateVolumeRow();
    else
        screen_.refreshScreen();  // the bar and "No volume control" are different rows
}

void NowPlayingUpdates::updateVolumeRow() {
    // Called after each page update too, so a row that no longer fits is skipped here;
    // volumeChanged is what redraws the page for it.
    if (!volumeRowFits()) return;
    link_.enqueue({ScreenBuilder::volumeRowFrame(volume_.level, volume_.isMuted, volume_.outputName,
                                                 fields_.nowPlaying, link_.takeSequence())});
}

// page and drawn both take the volume from here, so the kind noted by drawn follows the same level
// the page is built from.
VolumeSnapshot NowPlayingUpdates::volumeSnapshot() const {
    return {volume_.level, volume_.isMuted, volume_.outputName};
}

}  // namespace tarn
