/*
 * Reads and sets the volume and mute of whichever sink is the server's default at that moment.
 * Each request takes the connection's Lock and looks the sink up afresh through defaultSink, then
 * acts on its index, so no sink is remembered between calls. Changes come back through a listener
 * on the connection, which calls the handler given to start.
 */
#include "platform/linux/pulse_volume_backend.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/linux/pulse_connection.h"

namespace tarn {
namespace {

struct DefaultSink {
    uint32_t index = 0;
    pa_cvolume volume{};
    bool muted = false;
    std::string description;
};

// The sink the server names as its default.
std::optional<DefaultSink> defaultSink(PulseConnection::Lock& lock) {
    pa_context* context = lock.context();
    if (!context) return std::nullopt;
    const std::string name = lock.defaults().sink;
    if (name.empty()) return std::nullopt;
    std::optional<DefaultSink> sink;
    lock.wait(pa_context_get_sink_info_by_name(
        context, name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* out) {
            if (eol != 0 || !info) return;
            // The optional is filled only by a real entry, so a failed request leaves it empty.
            DefaultSink& read = static_cast<std::optional<DefaultSink>*>(out)->emplace();
            read.index = info->index;
            read.volume = info->volume;
            read.muted = info->mute != 0;
            if (info->description) read.description = info->description;
        },
        &sink));
    return sink;
}

bool hasVolume(const pa_cvolume& volume) {
    return volume.channels > 0 && pa_cvolume_valid(&volume);
}

}  // namespace

PulseVolumeBackend::PulseVolumeBackend(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)) {}

PulseVolumeBackend::~PulseVolumeBackend() {
    if (listener_ >= 0) connection_->unlisten(listener_);
}

void PulseVolumeBackend::start(std::function<void()> changed) {
    {
        std::lock_guard guard(mutex_);
        changed_ = std::move(changed);
    }
    // Ids from listen begin at 0, so a negative one means not registered. A second start only
    // swaps the handler.
    if (listener_ >= 0) return;
    listener_ = connection_->listen(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER, [this] {
        std::function<void()> handler;
        {
            std::lock_guard guard(mutex_);
            // Copied so that the handler runs without mutex_ and may itself call start.
            handler = changed_;
        }
        if (handler) handler();
    });
}

VolumeBackend::Snapshot PulseVolumeBackend::snapshot() {
    PulseConnection::Lock lock(*connection_);
    const auto sink = defaultSink(lock);
    if (!sink) return {};
    Snapshot read{.volume = std::nullopt, .muted = sink->muted, .name = sink->description};
    // The loudest channel stands for the sink, and amplification above PA_VOLUME_NORM reads as 1.
    if (hasVolume(sink->volume))
        read.volume = std::min(1.0f, static_cast<float>(pa_cvolume_max(&sink->volume)) /
                                         static_cast<float>(PA_VOLUME_NORM));
    return read;
}

void PulseVolumeBackend::setVolume(float scalar) {
    PulseConnection::Lock lock(*connection_);
    auto sink = defaultSink(lock);
    if (!sink || !hasVolume(sink->volume)) return;
    // std::clamp would let NaN through, and rounding it gives no defined number.
    const float clamped = std::isnan(scalar) ? 0.0f : std::clamp(scalar, 0.0f, 1.0f);
    const auto target = static_cast<pa_volume_t>(std::lround(clamped * PA_VOLUME_NORM));
    // Scales the loudest channel to the target and keeps the balance: 65536 and 32768 at scalar
    // 0.5 become 32768 and 16384. If all channels are at zero there is no balance to keep, and
    // each gets the target.
    pa_cvolume_scale(&sink->volume, target);
    lock.wait(pa_context_set_sink_volume_by_index(lock.context(), sink->index, &sink->volume,
                                                  nullptr, nullptr));
}

void PulseVolumeBackend::setMute(bool muted) {
    PulseConnection::Lock lock(*connection_);
    const auto sink = defaultSink(lock);
    if (!sink) return;
    lock.wait(pa_context_set_sink_mute_by_index(lock.context(), sink->index, muted ? 1 : 0,
                                                nullptr, nullptr));
}

}  // namespace tarn
