#pragma once
// Keeps a PNG file showing the panel: after each change the panel is drawn
// and the file replaced (in one step, so a viewer never reads half of it), at
// most once per interval; changes during the interval are drawn together when
// it is over. A drawing that equals the last one written is not written
// again. Confined to its scheduler's thread.
#include <QImage>
#include <functional>
#include <optional>
#include <string>

#include "base/scheduler.h"

namespace tarn {

class PanelPreview {
public:
    static constexpr Duration kMinimumInterval = std::chrono::milliseconds(100);

    PanelPreview(Scheduler& scheduler, std::string path, std::function<QImage()> paint,
                 Duration interval = kMinimumInterval);
    PanelPreview(const PanelPreview&) = delete;
    PanelPreview& operator=(const PanelPreview&) = delete;

    // Told why a write failed, such as a folder that does not exist.
    std::function<void(const std::string&)> onError;

    // The panel may look different now.
    void changed();

    const std::string& path() const { return path_; }
    size_t writeCount() const { return writes_; }

private:
    void write();

    Scheduler& scheduler_;
    std::string path_;
    std::function<QImage()> paint_;
    Duration interval_;
    TaskHandle pending_;
    std::optional<MonoTime> lastWrite_;
    QImage written_;
    size_t writes_ = 0;
};

}  // namespace tarn
