#include "platform/linux/inotify_folder_watcher.h"

#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "base/log.h"

namespace tarn {
namespace {

constexpr Logger kLog("folderWatcher");

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

InotifyFolderWatcher::InotifyFolderWatcher(std::filesystem::path folder,
                                           std::function<void()> onChange,
                                           DescriptorWatcher& descriptors)
    : folder_(std::move(folder)), onChange_(std::move(onChange)), descriptors_(descriptors) {}

InotifyFolderWatcher::~InotifyFolderWatcher() {
    watch_.cancel();
    if (fd_ >= 0) ::close(fd_);
}

FolderWatcherFactory InotifyFolderWatcher::factory(DescriptorWatcher& descriptors) {
    return [&descriptors](const std::filesystem::path& folder, std::function<void()> onChange) {
        return std::make_unique<InotifyFolderWatcher>(folder, std::move(onChange), descriptors);
    };
}

void InotifyFolderWatcher::start() {
    if (fd_ >= 0) return;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        kLog.info(std::string("cannot watch folders: ") + ::strerror(errno));
        return;
    }
    if (::inotify_add_watch(fd, folder_.c_str(), kEvents) < 0) {
        kLog.info("cannot watch " + folder_.string() + ": " + ::strerror(errno));
        ::close(fd);
        return;
    }
    fd_ = fd;
    watch_ = descriptors_.watchReadable(fd_, [this] { readBatch(); });
}

void InotifyFolderWatcher::readBatch() {
    // The events themselves are not looked at: any change counts.
    alignas(inotify_event) char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (any && onChange_) onChange_();
}

}  // namespace tarn
