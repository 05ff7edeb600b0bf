#include "media/system_volume.h"

#include <algorithm>

namespace tarn {

void SystemVolume::refresh() {
    level = backend_->level();
    isMuted = backend_->isMuted();
    outputName = backend_->outputName();
    if (onChange) onChange();
}

void SystemVolume::setLevel(int percent) {
    int clamped = std::clamp(percent, 0, 100);
    backend_->setLevel(clamped);
    if (clamped > 0 && backend_->isMuted()) backend_->setMute(false);
}

}  // namespace tarn
