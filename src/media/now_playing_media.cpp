/*
 * Passes Now Playing requests on to the two services it owns and keeps no other state. Readings,
 * seeks and stopping the stream go to the playback service, starting the stream goes to that
 * service's gate, and covers go to the artwork service.
 */
#include "media/now_playing_media.h"

#include "media/adapter_gate.h"

namespace tarn {

// `artwork` must not be null, because cover uses it without a check.
ServiceNowPlayingMedia::ServiceNowPlayingMedia(MediaPlaybackService service,
                                               std::unique_ptr<ArtworkService> artwork)
    : service_(std::move(service)), artwork_(std::move(artwork)) {}

ServiceNowPlayingMedia::~ServiceNowPlayingMedia() = default;

void ServiceNowPlayingMedia::read(std::function<void(Reading)> done) {
    service_.read(std::move(done));
}

void ServiceNowPlayingMedia::isStreaming(std::function<void(bool)> done) {
    service_.isStreaming(std::move(done));
}

void ServiceNowPlayingMedia::startStream(std::function<void()> onReading,
                                         std::function<void()> done) {
    service_.gate().startStream(std::move(onReading), std::move(done));
}

void ServiceNowPlayingMedia::stopStream() { service_.stopStream(); }

void ServiceNowPlayingMedia::seek(double seconds, const NowPlayingState::Source& source,
                                  std::function<void(bool)> done) {
    service_.seek(seconds, source, std::move(done));
}

void ServiceNowPlayingMedia::cover(const NowPlayingState& state, bool allowStandIn,
                                   std::function<void(Cover)> done) {
    // The artwork service is lent the playback service with each call and does not get it from
    // this class beforehand.
    artwork_->download(state, service_, allowStandIn, std::move(done));
}

}  // namespace tarn
