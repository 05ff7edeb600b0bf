/*
 * Lets the user pick image files and hands back items that read their bytes later, when asked. The
 * items share the picker's one serial queue but hold it weakly, so the picker alone decides how
 * long it lives. A read passes from the item to the queue, runs on the executor, and its result
 * goes to the item's callback.
 */
#include "platform/linux/file_dialog_photo_picker.h"

#include <QFileDialog>
#include <QStandardPaths>

#include "base/background_executor.h"
#include "base/files.h"

namespace tarn {
namespace {

class InlinePhotoReads final : public BackgroundExecutor {
public:
    // Runs the work before returning, so the caller waits for the whole file read.
    void run(std::function<void()> work) override { runBackgroundWork(work); }
};

class PickedPhotoFile final : public PickedPhoto {
public:
    PickedPhotoFile(std::filesystem::path path, std::weak_ptr<BackgroundQueue> reads)
        : path_(std::move(path)), reads_(std::move(reads)) {}

    void loadData(std::function<void(Data)> done) override {
        auto reads = reads_.lock();
        // Once the picker is gone there is nothing to read with, and done is not called at all.
        if (!reads) return;
        reads->run(
            [path = path_]() -> Data {
                auto bytes = files::readRegular(path, FileDialogPhotoPicker::kReadLimit);
                if (!bytes) return std::nullopt;
                return std::vector<uint8_t>(bytes->begin(), bytes->end());
            },
            std::move(done));
    }

private:
    std::filesystem::path path_;
    // Weak, so the queue always goes on the main thread with its picker.
    std::weak_ptr<BackgroundQueue> reads_;
};

}  // namespace

FileDialogPhotoPicker::FileDialogPhotoPicker(BackgroundExecutor* executor, Scheduler& main,
                                             QWidget* parent)
    : parent_(parent) {
    // The queue takes the executor by reference, so one must exist before the queue is made.
    if (!executor) {
        ownExecutor_ = std::make_unique<InlinePhotoReads>();
        executor = ownExecutor_.get();
    }
    reads_ = std::make_shared<BackgroundQueue>(*executor, main, BackgroundQueue::Order::serial);
}

FileDialogPhotoPicker::~FileDialogPhotoPicker() {
    reads_.reset();  // before the executor it may own
}

PickedPhotos FileDialogPhotoPicker::pick() {
    QFileDialog dialog(parent_, QStringLiteral("Choose Photos"),
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                       QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.gif *.bmp "
                                      "*.tif *.tiff *.webp)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    PickedPhotos items;
    if (dialog.exec() != QDialog::Accepted) return items;
    for (const QString& file : dialog.selectedFiles()) items.push_back(fileItem(file.toStdString()));
    return items;
}

std::shared_ptr<PickedPhoto> FileDialogPhotoPicker::fileItem(const std::string& path) {
    return std::make_shared<PickedPhotoFile>(path, reads_);
}

}  // namespace tarn
