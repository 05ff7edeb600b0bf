// ArtworkService::download: the cover sources in order, with the blocking
// steps (scripts, decoding, painting) on the background queue.
#include "base/background_executor.h"
#include "base/url.h"
#include "media/artwork_service.h"
#include "media/media_playback_service.h"
#include "media/stand_in_cover.h"
#include "pages/now_playing_state.h"
#include "platform/cover_painter.h"
#include "platform/http_client.h"

namespace tarn {

ArtworkService::ArtworkService(Scheduler& main, BackgroundExecutor& executor,
                               ScriptRunner& scripts, HttpClient& http, CoverPainter& painter)
    : main_(main),
      scripts_(scripts),
      http_(http),
      painter_(painter),
      queue_(std::make_unique<BackgroundQueue>(executor, main,
                                               BackgroundQueue::Order::concurrent)) {}

// Ends the lifetimes already handed to callbacks before any member is destroyed, so a late answer
// that checks its lifetime returns without touching the service.
ArtworkService::~ArtworkService() { guard_.end(); }

void ArtworkService::download(const NowPlayingState& state, MediaPlaybackService& media,
                              bool allowStandIn, Done done) {
    Lifetime life = guard_.lifetime();
    media.artwork(state, [this, life, state, allowStandIn,
                          done = std::move(done)](std::optional<std::vector<uint8_t>> bytes) {
        // Must come before any use of a member: once the lifetime has expired, the captured this
        // points at a destroyed service.
        if (life.expired()) return;
        if (bytes) return fromBytes(std::move(*bytes), done);
        fromPlayer(state, allowStandIn, done);
    });
}

// Chooses by the kind of player. Apple Music is settled by its script query and never reaches
// standIn; Spotify tries the web address in the state first; every other kind goes straight to
// standIn.
void ArtworkService::fromPlayer(const NowPlayingState& state, bool allowStandIn, Done done) {
    using Kind = NowPlayingState::Source::Kind;
    if (state.source.kind() == Kind::appleMusic) {
        // The Music query gives empty bytes for a track without a cover, which
        // decode as nothing: no placeholder then.
        queue_->run(
            [&scripts = scripts_, &painter = painter_] {
                // Both the script query and the decoding happen inside the work item, off the main
                // thread. It holds references to the runner and the painter, which outlive the
                // service, and not to the service itself.
                return NowPlayingBackdrop::make(MediaPlaybackService::musicArtwork(scripts),
                                                painter);
            },
            [done](std::optional<NowPlayingBackdrop> backdrop) {
                if (!backdrop) return done(std::nullopt);
                done(Artwork{std::move(*backdrop), false});
            });
        return;
    }
    if (state.source.kind() == Kind::spotify) {
        // The address comes from the player: only the web is asked.
        auto url = Url::parse(state.artworkURL);
        if (url && url->isWeb()) {
            HttpRequest request{.url = state.artworkURL,
                                .timeout = kDownloadTimeout,
                                .bodyLimit = CoverPainter::kMaxEncodedBytes};
            // The id is fixed before the request starts so that the callback can name its own
            // entry, which keeps the task handle until the answer has come.
            const uint64_t id = nextRequest_++;
            requests_[id] = http_.get(
                std::move(request), [this, id, state, allowStandIn,
                                     done](Result<HttpResponse, HttpError> answer) {
                    // The status is not looked at: an error page simply is no image.
                    std::optional<std::vector<uint8_t>> body;
                    // A response with an empty body still fills the optional, with an empty
                    // vector, and goes on to fromBytes. Within this callback, the placeholder is
                    // reached only when the request itself failed.
                    if (answer.ok())
                        body.emplace(answer.value().body.begin(), answer.value().body.end());
                    // Posted, so that the handle is not destroyed from inside the callback of its
                    // own request. The lifetime check covers a service that goes before the posted
                    // task runs.
                    main_.post([this, life = guard_.lifetime(), id] {
                        if (life.alive()) requests_.erase(id);
                    });
                    if (body) return fromBytes(std::move(*body), done);
                    standIn(state, allowStandIn, done);
                });
            return;
        }
    }
    standIn(state, allowStandIn, done);
}

void ArtworkService::fromBytes(std::vector<uint8_t> bytes, Done done) {
    queue_->run(
        [bytes = std::move(bytes), &painter = painter_] {
            return NowPlayingBackdrop::make(bytes, painter);
        },
        [done](std::optional<NowPlayingBackdrop> backdrop) {
            if (!backdrop) return done(std::nullopt);
            done(Artwork{std::move(*backdrop), false});
        });
}

void ArtworkService::standIn(const NowPlayingState& state, bool allowStandIn, Done done) {
    // Without a source there is no player to stand in for, so the answer is nothing even when a
    // placeholder is allowed.
    if (!allowStandIn || state.source.kind() == NowPlayingState::Source::Kind::none)
        return done(std::nullopt);
    // The app's icon comes from the desktop, here on the main thread.
    auto parameters = StandInCover::parameters(state, painter_);
    // The parameters gathered above are moved into the work item, so drawing needs neither the
    // state nor the desktop.
    queue_->run(
        [parameters = std::move(parameters), &painter = painter_] {
            // The placeholder is rendered to PNG and then takes the same route as a real cover, so
            // both kinds of backdrop are made alike. A failed rendering gives nothing.
            auto png = StandInCover::render(parameters, painter);
            return png ? NowPlayingBackdrop::make(*png, painter) : std::nullopt;
        },
        [done](std::optional<NowPlayingBackdrop> backdrop) {
            if (!backdrop) return done(std::nullopt);
            done(Artwork{std::move(*backdrop), true});
        });
}

}  // namespace tarn
