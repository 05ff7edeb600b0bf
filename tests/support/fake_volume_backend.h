#pragma once
// A volume backend that holds its snapshot in a field and records every write.
#include <functional>
#include <string>
#include <vector>

#include "media/system_volume.h"

namespace tarn {

class FakeVolumeBackend : public VolumeBackend {
public:
    // starts, when given, gets "volume" when the backend is started.
    explicit FakeVolumeBackend(std::vector<std::string>* starts = nullptr) : starts_(starts) {}
    void start(std::function<void()> h) override {
        if (starts_) starts_->push_back("volume");
        handler = std::move(h);
    }
    Snapshot snapshot() override { return current; }
    void setVolume(float scalar) override {
        volumeSets.push_back(scalar);
        current.volume = scalar;
    }
    void setMute(bool m) override {
        muteSets.push_back(m);
        current.muted = m;
    }

    std::function<void()> handler;
    Snapshot current{.volume = 0.4f, .muted = false, .name = "Speakers"};
    std::vector<float> volumeSets;
    std::vector<bool> muteSets;

private:
    std::vector<std::string>* starts_;
};

}  // namespace tarn
