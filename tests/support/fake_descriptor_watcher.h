#pragma once
// Records which descriptors are watched; tests call notify() to play the main
// loop seeing one readable.
#include <map>
#include <memory>
#include <vector>

#include "platform/descriptor_watcher.h"

namespace tarn {

class FakeDescriptorWatcher : public DescriptorWatcher {
public:
    TaskHandle watchReadable(int fd, std::function<void()> onReadable) override {
        auto alive = std::make_shared<bool>(true);
        watches_[fd] = {alive, std::move(onReadable)};
        return TaskHandle(alive, [alive] { *alive = false; });
    }

    bool watching(int fd) const {
        auto it = watches_.find(fd);
        return it != watches_.end() && *it->second.alive;
    }
    size_t watchCount() const {
        size_t count = 0;
        for (const auto& [fd, watch] : watches_) count += *watch.alive ? 1 : 0;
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
        std::shared_ptr<bool> alive;
        std::function<void()> fn;
    };
    std::map<int, Watch> watches_;
};

}  // namespace tarn
