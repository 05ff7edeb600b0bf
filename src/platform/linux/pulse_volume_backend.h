#pragma once
// The default sink of the sound server as the system volume: its channels'
// loudest volume (at most 1), its mute and its description. Without a server,
// or without a default sink, it reads as {none, false, ""}. The changed
// handler runs on the connection's loop thread after each sink or server
// event; it must not wait for the server.
#include <functional>
#include <memory>
#include <mutex>

#include "media/system_volume.h"

namespace tarn {

class PulseConnection;

class PulseVolumeBackend : public VolumeBackend {
public:
    explicit PulseVolumeBackend(std::shared_ptr<PulseConnection> connection);
    ~PulseVolumeBackend() override;

    void start(std::function<void()> changed) override;
    Snapshot snapshot() override;
    // Scales every channel alike, so that the loudest one gets the volume.
    void setVolume(float scalar) override;
    void setMute(bool muted) override;

private:
    std::shared_ptr<PulseConnection> connection_;
    std::mutex mutex_;
    std::function<void()> changed_;
    int listener_ = -1;
};

}  // namespace tarn
