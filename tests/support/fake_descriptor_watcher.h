#pragma once
// Records which descriptors are watched; tests call notify() to play the main
// loop seeing one readable.
#include <map>
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "platform/descriptor_watcher.h"

namespace tarn {

class FakeDescriptorWatcher : public DescriptorWatcher {
public:
    TaskHandle watchReadable(int fd, std::function<void()> onReadable) override {
        LifetimeGuard watch;
        watches_[fd] = {watch, std::move(onReadable)};
        return TaskHandle(watch.lifetime(), [watch] { watch.end(); });
    }

    bool watching(int fd) const {
        auto it = watches_.find(fd);
        return it != watches_.end() && it->second.watching.alive();
    }
    size_t watchCount() const {
        size_t count = 0;
        for (const auto& [fd, watch] : watches_) count += watch.watching.alive() ? 1 : 0;
        return count;
    }
    void notify(int fd) {
        if (watching(fd)) watches_[fd].fn();
    }
    // Plays the main loop seeing every watched descriptor readable.
    void notifyAll() {
        std::vector<int> fds;
        for (const auto& [fd, watch] : watches_) fds.push_back(fd);
        for (int fd : fds) notify(fd);
    }

private:
    struct Watch {
        LifetimeGuard watching;
        std::function<void()> fn;
    };
    std::map<int, Watch> watches_;
};

}  // namespace tarn
