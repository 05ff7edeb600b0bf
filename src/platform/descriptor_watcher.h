#pragma once
// Main-loop notification that a file descriptor can be read (or has hung up).
// Used for descriptors that deliver events, such as the udev monitor. The
// callback runs on the main thread and must read what is pending, or it is
// called again at once.
#include <functional>

#include "base/scheduler.h"

namespace tarn {

class DescriptorWatcher {
public:
    virtual ~DescriptorWatcher() = default;
    // Watching stops when the handle is cancelled or destroyed. The caller keeps
    // the descriptor open while it is watched.
    [[nodiscard]] virtual TaskHandle watchReadable(int fd, std::function<void()> onReadable) = 0;
};

}  // namespace tarn
