/*
 * Cuts one panel-sized picture into numbered image frames and puts them on the link's outgoing
 * queue as a single batch.
 */
#include "device/full_screen_image.h"

#include <string>

#include "base/log.h"
#include "media/artwork_service.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

constexpr uint32_t kFullScreenAsset = 2;
constexpr int kFullScreenChunk = 4096;

const Logger nowPlayingLog("nowplaying");

}  // namespace

void queueFullScreenImage(DeviceLink& link, const std::vector<uint8_t>& bytes) {
    nowPlayingLog.debug("480×320 image queued (" + std::to_string(link.queuedFrameCount()) +
                        " frames ahead of it)");
    // The encoder is handed its sequence numbers ready-made, so the frames are counted first. A
    // full picture of 480 × 320 pixels at 2 bytes each is 307200 bytes, or 75 chunks of 4096.
    std::vector<uint16_t> sequences(ArtworkService::frameCount(bytes.size(), kFullScreenChunk));
    for (uint16_t& seq : sequences) seq = link.takeSequence();
    link.enqueue(ArtworkService::encode(bytes,
                                        {.id = kFullScreenAsset,
                                         .width = kPanelWidth,
                                         .height = kPanelHeight,
                                         .chunkSize = kFullScreenChunk,
                                         .hasAlpha = false},
                                        sequences));
}

}  // namespace tarn
