/*
 * changed books at most one drawing ahead, and write paints it, compares it with the last one
 * written, saves it under a temporary name and renames that over the target. written_ and
 * lastWrite_ advance only after the rename succeeds, so a failed picture is not taken for a
 * written one and the next change tries again.
 */
#include "emulator/panel/panel_preview.h"

#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/qt_text.h"

namespace tarn {

PanelPreview::PanelPreview(Scheduler& scheduler, std::string path, std::function<QImage()> paint,
                           Duration interval)
    : scheduler_(scheduler),
      path_(std::move(path)),
      paint_(std::move(paint)),
      interval_(interval) {}

void PanelPreview::changed() {
    if (pending_.active()) return;  // the coming drawing shows this change too
    Duration wait = Duration::zero();
    // With an interval of 100 ms and a write 30 ms ago this waits 70 ms; after 250 ms the
    // difference is negative and becomes zero.
    if (lastWrite_) wait = std::max(Duration::zero(), *lastWrite_ + interval_ - scheduler_.now());
    // Never drawn at once: the change under way (a whole frame) completes first.
    pending_ = scheduler_.after(wait, [this] { write(); });
}

void PanelPreview::write() {
    QImage image = paint_();
    if (!written_.isNull() && image == written_) return;
    // Beside the target, because rename cannot cross file systems; the process id keeps two
    // emulators from sharing one temporary file.
    const std::string temporary = path_ + ".new-" + std::to_string(::getpid());
    if (!image.save(qs(temporary), "PNG")) {
        ::unlink(temporary.c_str());
        if (onError) onError("Could not write the panel picture " + temporary);
        return;
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        // Read before unlink, which may overwrite errno.
        std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        if (onError) onError("Could not replace " + path_ + ": " + error);
        return;
    }
    written_ = std::move(image);
    lastWrite_ = scheduler_.now();
    ++writes_;
}

}  // namespace tarn
