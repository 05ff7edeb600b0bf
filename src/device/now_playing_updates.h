#pragma once
// The Now Playing page kept in step with the desktop: the 3 s media pass and
// the live stream while the page is shown or held, each reading applied to
// the page, the cover fetched once per track and uploaded as the full-screen
// backdrop, the volume row following the system volume, the page's
// transport, seek and volume touches, and the clock moving the shown
// position between readings. Every answer that arrives later is checked
// against the track then current. It keeps its fields and its drags, and
// tells of their changes. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/key_presses.h"
#include "device/now_playing_touches.h"
#include "device/screen_navigator.h"
#include "device/screen_refresh.h"
#include "media/media_playback_service.h"
#include "media/now_playing_backdrop.h"
#include "media/now_playing_media.h"
#include "media/system_volume.h"
#include "pages/now_playing_state.h"
#include "pages/page_indicator.h"

namespace tarn {

class NowPlayingUpdates final : public DeviceFeature, public NowPlayingTouches {
public:
    // The position the page's clock runs from, and when it was taken.
    struct PlaybackSample {
        double position = 0;
        WallTime takenAt{};
    };
    struct Fields {
        // Now Playing as the page shows it; whether the volume row is a slider.
        NowPlayingState nowPlaying;
        std::optional<bool> volumeRowIsSlider;
        // The artwork the backdrop was last built from, and the one that failed.
        std::optional<std::string> cachedArtworkIdentity;
        std::optional<std::string> failedArtworkIdentity;
        // The track whose cover was last asked for, when, and the backdrop
        // built from cachedArtworkIdentity.
        std::optional<std::string> requestedArtworkIdentity;
        MonoTime artworkRequestedAt{};
        std::optional<NowPlayingBackdrop> cachedBackdrop;
        // The last reading's route and refused player, each logged when it changes.
        std::optional<MediaPlaybackService::Route> nowPlayingRoute;
        std::optional<std::string> nowPlayingBlockedBy;
        std::optional<PlaybackSample> playbackSample;
    };

    // Without media nothing is read, streamed, sought or fetched.
    NowPlayingUpdates(DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                      NowPlayingMedia* media, SystemVolume& volume, KeyPresses& keys,
                      const ScreenNavigator& navigator, ScreenRefresh& screen)
        : state_(state),
          scheduler_(scheduler),
          link_(link),
          media_(media),
          volume_(volume),
          keys_(keys),
          navigator_(navigator),
          screen_(screen) {}
    NowPlayingUpdates(const NowPlayingUpdates&) = delete;
    NowPlayingUpdates& operator=(const NowPlayingUpdates&) = delete;

    // Emitted once per change of the fields, and when a drag starts following
    // the finger elsewhere or ends.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    // The page on show (or held beside it while the device pages by itself).
    bool isShown() const;
    bool isPagingNeighbour() const;

    // The 3 s media pass: the stream check, then a reading while linked with
    // the page shown or held.
    void poll();
    // Runs the live stream while linked with the page shown or held (true),
    // else stops it (false).
    bool syncStream(std::function<void()> done = {});
    // One reading, applied; done runs after it and any cover fetch it started.
    void refresh(std::function<void()> done = {});
    // The stream check, then a reading: the pane's and the transport's refresh.
    void refreshTask();
    void apply(const NowPlayingMedia::Reading& reading, std::function<void()> done = {});
    void fetchArtwork(const NowPlayingState& state, const std::string& identity,
                      std::function<void()> done = {});
    // Patches the shown page in place, or sends the held page again.
    void updateScreen();

    // The whole page. Shown, it shows the cover while the device holds a
    // backdrop; held, only when that backdrop is the current artwork's.
    std::vector<PatchOp> page(const std::string& clockText, const PageIndicator& indicator,
                              bool held);
    // The page was drawn whole: the volume row's kind is noted and a reading follows.
    void drawn();
    bool shouldFetchArtwork(const NowPlayingState& state) const;
    // Uploads the cached backdrop unless the device holds it, then shows the cover.
    void sendBackdrop();
    // The backdrop for a held page, unless the device holds it.
    void queueHeldBackdrop();

    // Moves the shown position on while playing, only when its m:ss text
    // changes, and again just after the next second of the track begins.
    void advancePlaybackClock(WallTime now);

    // The transport buttons; play/pause flips the glyph before a reading
    // confirms it, and a track change is read again 0.4 s later and 1.2 s
    // after that reading.
    void mediaControl(MediaControl control);
    // Seek and volume drags on the page, each producing at most one change
    // per 80 ms; a tap on the mute glyph toggles mute.
    bool beginDrag(const TouchPayload& touch) override;
    bool continueDrag(const TouchPayload& touch) override;
    void cancelDrag() override;
    void tap(TouchPoint at) override;
    // Every later event of a seek drag or of a volume drag.
    void scrubSeek(const TouchPayload& touch);
    void dragVolume(const TouchPayload& touch);
    // A page drawn whole ends a seek drag without seeking.
    void dropSeek() { drag_.scrubFraction.reset(); }

    // A seek drag runs while scrubFraction is set (the position under the
    // finger), a volume drag while volumeDragging; both send at a limited rate.
    struct Drag {
        std::optional<double> scrubFraction;
        WallTime lastScrubFrame{};
        bool volumeDragging = false;
        WallTime lastVolumeSet{};
    };
    const Drag& drag() const { return drag_; }
    // Tests arrange a drag directly.
    Drag& drag() { return drag_; }

    // The backdrop the device holds is unknown again.
    void imagesLost() override { state_.backdropIdentity.reset(); }
    void linkDown() override { imagesLost(); }

    VolumeSnapshot volumeSnapshot() const;
    // The system volume changed: the row is patched in place while its kind
    // (bar or "No volume control") still fits the level, else the page is redrawn.
    void volumeChanged();
    void updateVolumeRow();

private:
    bool volumeRowFits() const;
    // One late fetch of a real cover, 4 s after a placeholder was shown.
    void retryLateCover(const NowPlayingState& state, const std::string& identity);
    void pruneTransportTasks();

    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    NowPlayingMedia* media_;
    SystemVolume& volume_;
    KeyPresses& keys_;
    const ScreenNavigator& navigator_;
    ScreenRefresh& screen_;
    Fields fields_;
    Drag drag_;
    // Draws the position as each second of the track begins.
    TaskHandle playbackClockTask_;
    TaskHandle lateCoverTask_;
    // The transport's follow-up readings.
    std::vector<TaskHandle> transportTasks_;
    LifetimeGuard guard_;
};

}  // namespace tarn
