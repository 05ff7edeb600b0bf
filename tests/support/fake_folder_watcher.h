#pragma once
// Folder watchers that the test fires by hand, with a factory that keeps
// track of the ones it made.
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "platform/folder_watcher.h"

namespace tarn {

class FakeFolderWatcher : public FolderWatcher {
public:
    FakeFolderWatcher(std::filesystem::path folder, std::function<void()> onChange)
        : folder(std::move(folder)), onChange(std::move(onChange)) {}

    void start() override { ++startCount; }
    Lifetime lifetime() const { return guard_.lifetime(); }

    std::filesystem::path folder;
    std::function<void()> onChange;
    int startCount = 0;

private:
    LifetimeGuard guard_;
};

struct FakeFolderWatchers {
    FolderWatcherFactory factory() {
        return [this](const std::filesystem::path& folder, std::function<void()> onChange) {
            auto watcher = std::make_unique<FakeFolderWatcher>(folder, std::move(onChange));
            made.push_back({watcher.get(), watcher->lifetime()});
            return watcher;
        };
    }
    // The last watcher made, while it lives.
    FakeFolderWatcher* last() const {
        return !made.empty() && made.back().lifetime.alive() ? made.back().watcher : nullptr;
    }

    struct Made {
        FakeFolderWatcher* watcher;
        Lifetime lifetime;
    };
    std::vector<Made> made;
};

}  // namespace tarn
