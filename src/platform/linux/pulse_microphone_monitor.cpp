/*
 * Asks the server for its default source and then for that source's state, blocking until both
 * replies are in; no connection, name or reply means not in use.
 */
#include "platform/linux/pulse_microphone_monitor.h"

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <string>

#include "platform/linux/pulse_connection.h"

namespace tarn {

bool PulseMicrophoneMonitor::inUse() {
    PulseConnection::Lock lock(*connection_);
    pa_context* context = lock.context();
    if (!context) return false;
    const std::string name = lock.defaults().source;
    if (name.empty()) return false;
    bool running = false;
    lock.wait(pa_context_get_source_info_by_name(
        context, name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* out) {
            // The reply ends with a call whose eol is nonzero and which carries no source.
            if (eol == 0 && info) *static_cast<bool*>(out) = info->state == PA_SOURCE_RUNNING;
        },
        &running));
    return running;
}

}  // namespace tarn
