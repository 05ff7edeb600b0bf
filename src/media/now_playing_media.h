#pragma once
// What the device manager asks of the Now Playing services: readings, the
// live stream, seeks and covers. Main thread only; every answer comes back
// there. ServiceNowPlayingMedia is the app's, over the media playback service
// and the artwork service; tests hand the manager a fake.
#include <functional>
#include <memory>
#include <optional>

#include "media/artwork_service.h"
#include "media/media_playback_service.h"

namespace tarn {

class NowPlayingMedia {
public:
    using Reading = MediaPlaybackService::Reading;
    using Cover = std::optional<ArtworkService::Artwork>;

    virtual ~NowPlayingMedia() = default;
    virtual void read(std::function<void(Reading)> done) = 0;
    virtual void isStreaming(std::function<void(bool)> done) = 0;
    // onReading may run on any thread, for each reading of the stream.
    virtual void startStream(std::function<void()> onReading, std::function<void()> done) = 0;
    virtual void stopStream() = 0;
    virtual void seek(double seconds, const NowPlayingState::Source& source,
                      std::function<void(bool)> done) = 0;
    // The cover step: the player's cover or, when allowed, the placeholder.
    virtual void cover(const NowPlayingState& state, bool allowStandIn,
                       std::function<void(Cover)> done) = 0;
};

class ServiceNowPlayingMedia : public NowPlayingMedia {
public:
    ServiceNowPlayingMedia(MediaPlaybackService service, std::unique_ptr<ArtworkService> artwork);
    ~ServiceNowPlayingMedia() override;

    void read(std::function<void(Reading)> done) override;
    void isStreaming(std::function<void(bool)> done) override;
    void startStream(std::function<void()> onReading, std::function<void()> done) override;
    void stopStream() override;
    void seek(double seconds, const NowPlayingState::Source& source,
              std::function<void(bool)> done) override;
    void cover(const NowPlayingState& state, bool allowStandIn,
               std::function<void(Cover)> done) override;

private:
    MediaPlaybackService service_;
    std::unique_ptr<ArtworkService> artwork_;
};

}  // namespace tarn
