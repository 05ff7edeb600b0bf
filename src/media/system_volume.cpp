/*
 * Writes go out to the backend and come back through refresh(), so the fields hold what the output
 * reports rather than what was requested.
 */
#include "media/system_volume.h"

#include <algorithm>
#include <cmath>

namespace tarn {

void SystemVolume::refresh() {
    const VolumeBackend::Snapshot read = backend_->snapshot();
    std::optional<int> newLevel;
    // In single precision, as the sound system reports it: 0.426f reads as 43.
    if (read.volume) newLevel = static_cast<int>(std::round(*read.volume * 100.0f));
    if (newLevel == level && read.muted == isMuted && read.name == outputName) return;
    // All three fields are set before the signal, so listeners see one consistent reading.
    level = newLevel;
    isMuted = read.muted;
    outputName = read.name;
    onChange();
}

void SystemVolume::setLevel(int percent) {
    if (!level) return;
    const int clamped = std::clamp(percent, 0, 100);
    backend_->setVolume(static_cast<float>(clamped) / 100.0f);
    if (percent > 0 && isMuted) backend_->setMute(false);
    refresh();
}

}  // namespace tarn
