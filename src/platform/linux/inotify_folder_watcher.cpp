/*
 * Reports changes in one folder through a single inotify descriptor that carries two watches, one
 * on the folder and one on its parent. The descriptor watcher calls readBatch when events are
 * waiting; it drains them, notes whether the folder's watch was lost, tries to set it again and
 * then calls onChange at most once. The parent's watch is what wakes the watcher while the folder
 * is absent.
 */
#include "platform/linux/inotify_folder_watcher.h"

#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "base/log.h"

namespace tarn {
namespace {

constexpr Logger folderWatcherLog("folderWatcher");

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// The folder's own name appearing or leaving in its parent.
constexpr uint32_t kParentEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

InotifyFolderWatcher::InotifyFolderWatcher(std::filesystem::path folder,
                                           std::function<void()> onChange,
                                           DescriptorWatcher& descriptors)
    : folder_(std::move(folder)), onChange_(std::move(onChange)), descriptors_(descriptors) {}

InotifyFolderWatcher::~InotifyFolderWatcher() {
    // The descriptor watcher must let go of the number before it is closed, since the system may
    // give the same number to another file.
    watch_.cancel();
    if (fd_ >= 0) ::close(fd_);
}

FolderWatcherFactory InotifyFolderWatcher::factory(DescriptorWatcher& descriptors) {
    // Held by reference, so descriptors must outlive the factory and the watchers it makes.
    return [&descriptors](const std::filesystem::path& folder, std::function<void()> onChange) {
        return std::make_unique<InotifyFolderWatcher>(folder, std::move(onChange), descriptors);
    };
}

void InotifyFolderWatcher::start() {
    if (fd_ >= 0) return;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        folderWatcherLog.info(std::string("cannot watch folders: ") + ::strerror(errno));
        return;
    }
    fd_ = fd;
    // Set before the folder's own watch, so a folder created between the two calls still shows up
    // as an event in the parent.
    parentWatch_ = ::inotify_add_watch(fd_, folder_.parent_path().c_str(), kParentEvents);
    // One of the two watches is enough to go on. With neither the descriptor is closed again, and
    // a later start can retry.
    if (!watchFolder() && parentWatch_ < 0) {
        folderWatcherLog.info("cannot watch " + folder_.string() + ": " + ::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    watch_ = descriptors_.watchReadable(fd_, [this] { readBatch(); });
}

bool InotifyFolderWatcher::watchFolder() {
    if (folderWatch_ >= 0) return false;
    folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), kEvents | IN_ONLYDIR);
    return folderWatch_ >= 0;
}

void InotifyFolderWatcher::readBatch() {
    alignas(inotify_event) char buffer[8192];
    const std::string name = folder_.filename().string();
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor doesn't block, so an emptied queue ends the loop with an error instead of
        // waiting.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: a 16 byte header with len 16 for the padded name puts the
            // next one 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == folderWatch_) {
                // What changed inside is not looked at: any change counts.
                any = true;
                // A watch follows the folder itself, not its path, and would go on reporting from
                // the new place after a move.
                if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, folderWatch_);
                if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) folderWatch_ = -1;
            } else if (event->wd == parentWatch_ && event->len > 0 && event->name == name) {
                any = true;
            }
        }
    }
    // The folder came back (or was there again by the time the loss was seen).
    if (watchFolder()) any = true;
    if (any && onChange_) onChange_();
}

}  // namespace tarn
