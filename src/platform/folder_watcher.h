#pragma once
// Tells its owner that something inside one folder changed on disk: one call
// per batch of changes, on the main thread, saying nothing about what
// changed, so the owner re-reads the folder. Releasing the watcher stops it;
// no call arrives afterwards.
#include <filesystem>
#include <functional>
#include <memory>

namespace tarn {

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;
    // Starts watching; a second call does nothing. A folder that cannot be
    // watched is simply not watched, and nothing is reported.
    virtual void start() = 0;
};

// Makes an idle watcher of a folder that calls onChange for each batch.
using FolderWatcherFactory = std::function<std::unique_ptr<FolderWatcher>(
    const std::filesystem::path& folder, std::function<void()> onChange)>;

}  // namespace tarn
