#pragma once
// Covers for the Now Playing page and the frames that carry images to the
// device. download finds the current track's cover (the adapter, then the
// player, then a placeholder when allowed) and makes the backdrop from it.
// The static part builds the frames that carry one already-encoded image to
// one of the device's image assets: assetBegin, one assetChunk per slice,
// assetEnd with the CRC-32 of all pixel bytes. It is pure: the caller reserves
// the sequence numbers and queues the frames as one run.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "link/frame.h"
#include "media/now_playing_backdrop.h"

namespace tarn {

class BackgroundExecutor;
class BackgroundQueue;
class CoverPainter;
class HttpClient;
class MediaPlaybackService;
class ScriptRunner;
struct NowPlayingState;

// One device image. Without alpha the pixels are "rgb565le" (2 bytes each);
// with alpha "rgb565a8le": the whole RGB565 plane, then one alpha byte each.
struct AssetDescriptor {
    uint32_t id = 0;  // sending an id again replaces the image held under it
    int width = 0;
    int height = 0;
    int chunkSize = 0;  // pixel bytes per assetChunk frame
    bool hasAlpha = false;
};

class ArtworkService {
public:
    struct Artwork {
        NowPlayingBackdrop backdrop;
        bool isStandIn = false;  // the generated placeholder
        bool operator==(const Artwork&) const = default;
    };

    static constexpr std::chrono::seconds kDownloadTimeout{10};

    // Everything given must outlive the service.
    ArtworkService(Scheduler& main, BackgroundExecutor& executor, ScriptRunner& scripts,
                   HttpClient& http, CoverPainter& painter);
    ~ArtworkService();
    ArtworkService(const ArtworkService&) = delete;
    ArtworkService& operator=(const ArtworkService&) = delete;

    // From the main thread; done runs there, with nothing when no source
    // gives a cover that decodes, unless it never runs because the service
    // went first. Bytes that are no image end the search: the placeholder
    // is only for a track without any cover bytes.
    void download(const NowPlayingState& state, MediaPlaybackService& media, bool allowStandIn,
                  std::function<void(std::optional<Artwork>)> done);

    // "rgb565le:480x320", "rgb565a8le:28x28".
    static std::string assetName(const AssetDescriptor& descriptor);

    // How many sequence numbers to reserve for an image of byteCount bytes:
    // one per chunk, plus begin and end; 0 when the chunk size is not positive,
    // as such an image is never sent.
    static size_t frameCount(size_t byteCount, int chunkSize);

    // Frame k takes sequences[k]. A broken precondition (the byte count not
    // width x height x 2 or 3, a chunk size that is not positive, not one
    // sequence number per frame, a size beyond 32 bits) is a caller's fault
    // and gives no frames at all, never part of a run.
    static std::vector<Frame> encode(std::span<const uint8_t> bytes,
                                     const AssetDescriptor& descriptor,
                                     std::span<const uint16_t> sequences);

    // The chunk step of encode: slice k becomes an assetChunk at offset
    // k x chunk size with sequences[k + 1]. Nothing when an offset passes 32
    // bits or there is no sequence number for a slice.
    static std::optional<std::vector<Frame>> chunkFrames(
        std::span<const std::span<const uint8_t>> slices, const AssetDescriptor& descriptor,
        std::span<const uint16_t> sequences);

private:
    using Done = std::function<void(std::optional<Artwork>)>;
    void fromPlayer(const NowPlayingState& state, bool allowStandIn, Done done);
    void fromBytes(std::vector<uint8_t> bytes, Done done);
    void standIn(const NowPlayingState& state, bool allowStandIn, Done done);

    Scheduler& main_;
    ScriptRunner& scripts_;
    HttpClient& http_;
    CoverPainter& painter_;
    std::unique_ptr<BackgroundQueue> queue_;
    std::map<uint64_t, TaskHandle> requests_;
    uint64_t nextRequest_ = 0;
    LifetimeGuard guard_;
};

}  // namespace tarn
