#pragma once
// A FolderWatcher on inotify. It watches the folder's own entries (created,
// deleted, written, closed after writing, moved in or out, attributes
// changed) and the folder itself (deleted or moved), not subfolders. The
// parent folder is watched for the folder's own name, so a folder that is
// removed and made again is watched again. All events that are pending when
// the main loop sees the descriptor readable make one batch, and one
// onChange call.
#include <functional>

#include "platform/descriptor_watcher.h"
#include "platform/folder_watcher.h"

namespace tarn {

class InotifyFolderWatcher : public FolderWatcher {
public:
    InotifyFolderWatcher(std::filesystem::path folder, std::function<void()> onChange,
                         DescriptorWatcher& descriptors);
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    void start() override;
    bool isWatching() const { return fd_ >= 0; }

    static FolderWatcherFactory factory(DescriptorWatcher& descriptors);

private:
    void readBatch();
    // Watches the folder when it is there; true when a new watch was set.
    bool watchFolder();

    std::filesystem::path folder_;
    std::function<void()> onChange_;
    DescriptorWatcher& descriptors_;
    int fd_ = -1;
    int folderWatch_ = -1;
    int parentWatch_ = -1;
    TaskHandle watch_;
};

}  // namespace tarn
