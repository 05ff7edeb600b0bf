#pragma once
// Photos picked as image files in a file dialog that opens in the XDG
// Pictures folder. A picked file's bytes are read off the main thread, one
// file at a time in the order asked, up to the photo files' limit of 64 MiB:
// a larger file, or one that cannot be read, gives no bytes.
#include <filesystem>
#include <memory>

#include "platform/photo_picker.h"

class QWidget;

namespace tarn {

class BackgroundExecutor;
class BackgroundQueue;
class Scheduler;

class FileDialogPhotoPicker : public PhotoPicker {
public:
    static constexpr size_t kReadLimit = size_t{64} << 20;

    // Without an executor the files are read on the main thread.
    FileDialogPhotoPicker(BackgroundExecutor* executor, Scheduler& main, QWidget* parent = nullptr);
    ~FileDialogPhotoPicker() override;

    PickedPhotos pick() override;
    std::shared_ptr<PickedPhoto> fileItem(const std::string& path) override;

private:
    std::unique_ptr<BackgroundExecutor> ownExecutor_;
    QWidget* parent_;
    // Shared with the items; reads queued when the picker goes are dropped.
    std::shared_ptr<BackgroundQueue> reads_;
};

}  // namespace tarn
