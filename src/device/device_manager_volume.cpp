// The volume row of the Now Playing page follows the system volume.
#include "device/device_manager.h"
#include "pages/now_playing_page.h"

namespace tarn {

bool DeviceManager::volumeRowFits() const {
    if (state_.activeScreen != DeviceScreen::nowPlaying() || !state_.volumeRowIsSlider) return false;
    return services_.systemVolume->level.has_value() == *state_.volumeRowIsSlider;
}

void DeviceManager::volumeChanged() {
    if (!state_.state.isConnected() || state_.activeScreen != DeviceScreen::nowPlaying() ||
        !state_.volumeRowIsSlider)
        return;
    if (volumeRowFits())
        updateVolumeRow();
    else
        refreshScreen();  // the bar and "No volume control" are different rows
}

void DeviceManager::updateVolumeRow() {
    if (!volumeRowFits()) return;
    const SystemVolume& volume = *services_.systemVolume;
    enqueue({ScreenBuilder::volumeRowFrame(volume.level, volume.isMuted, volume.outputName,
                                           state_.nowPlaying, takeSequence())});
}

VolumeSnapshot DeviceManager::volumeSnapshot() const {
    const SystemVolume& volume = *services_.systemVolume;
    return {volume.level, volume.isMuted, volume.outputName};
}

}  // namespace tarn
