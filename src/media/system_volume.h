#pragma once
// The volume, mute and name of the default audio output, over a backend that
// talks to the sound system. The model lives on the main thread; the backend
// calls its change handler on a thread of its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/signal.h"

namespace tarn {

class VolumeBackend {
public:
    // What the default output reads as; a missing output or sound server reads
    // as {none, false, ""}.
    struct Snapshot {
        std::optional<float> volume;  // 0...1; none when the output has no settable volume
        bool muted = false;
        std::string name;
    };

    virtual ~VolumeBackend() = default;
    // Begins watching; changed runs (on any thread) whenever the default
    // output, its volume or its mute changes. A later call replaces the handler.
    virtual void start(std::function<void()> changed) = 0;
    virtual Snapshot snapshot() = 0;
    // Both act on the default output and do nothing without one.
    virtual void setVolume(float scalar) = 0;
    virtual void setMute(bool muted) = 0;
};

class SystemVolume {
public:
    explicit SystemVolume(std::unique_ptr<VolumeBackend> backend) : backend_(std::move(backend)) {}

    // Called after level, isMuted or outputName changed.
    Signal<> onChange;
    bool started = false;
    std::optional<int> level;  // percent; none when the output has no settable volume
    bool isMuted = false;
    std::string outputName;

    VolumeBackend& backend() { return *backend_; }

    // Re-reads the backend; publishes (and calls onChange) only when something changed.
    void refresh();
    // Without a level (no volume control) does nothing. Otherwise sets the
    // volume clamped to 0...100, unmutes when raised above 0, and re-reads.
    void setLevel(int percent);

private:
    std::unique_ptr<VolumeBackend> backend_;
};

}  // namespace tarn
