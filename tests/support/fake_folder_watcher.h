#pragma once
// Folder watchers that the test fires by hand, with a factory that keeps
// track of the ones it made.
#include <memory>
#include <vector>

#include "platform/folder_watcher.h"

namespace tarn {

class FakeFolderWatcher : public FolderWatcher {
public:
    FakeFolderWatcher(std::filesystem::path folder, std::function<void()> onChange,
                      std::shared_ptr<bool> alive)
        : folder(std::move(folder)), onChange(std::move(onChange)), alive_(std::move(alive)) {}
    ~FakeFolderWatcher() override { *alive_ = false; }

    void start() override { ++startCount; }

    std::filesystem::path folder;
    std::function<void()> onChange;
    int startCount = 0;

private:
    std::shared_ptr<bool> alive_;
};

struct FakeFolderWatchers {
    FolderWatcherFactory factory() {
        return [this](const std::filesystem::path& folder, std::function<void()> onChange) {
            auto alive = std::make_shared<bool>(true);
            auto watcher = std::make_unique<FakeFolderWatcher>(folder, std::move(onChange), alive);
            made.push_back({watcher.get(), alive});
            return watcher;
        };
    }
    // The last watcher made, while it lives.
    FakeFolderWatcher* last() const {
        return !made.empty() && *made.back().alive ? made.back().watcher : nullptr;
    }

    struct Made {
        FakeFolderWatcher* watcher;
        std::shared_ptr<bool> alive;
    };
    std::vector<Made> made;
};

}  // namespace tarn
