#pragma once
// The volume, mute and name of the default audio output, over a backend that
// talks to the sound system. The model lives on the main thread; the backend
// calls its change handler on a thread of its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

class VolumeBackend {
public:
    virtual ~VolumeBackend() = default;
    // Begins listening for changes of the default output, its volume and its mute;
    // the handler runs after each change, on the backend's own thread.
    virtual void start(std::function<void()> handler) = 0;
    // Percent, none when the output has no settable level.
    virtual std::optional<int> level() const = 0;
    virtual bool isMuted() const = 0;
    virtual std::optional<std::string> outputName() const = 0;
    virtual void setLevel(int percent) = 0;
    virtual void setMute(bool muted) = 0;
};

class SystemVolume {
public:
    explicit SystemVolume(std::unique_ptr<VolumeBackend> backend) : backend_(std::move(backend)) {}

    std::function<void()> onChange;
    bool started = false;
    std::optional<int> level;
    bool isMuted = false;
    std::optional<std::string> outputName;

    VolumeBackend& backend() { return *backend_; }

    // Reads the backend's level, mute and output name, then calls onChange.
    void refresh();
    // Clamps to 0...100, sets the output's volume and unmutes a muted output
    // when the level is above 0.
    void setLevel(int percent);

private:
    std::unique_ptr<VolumeBackend> backend_;
};

}  // namespace tarn
