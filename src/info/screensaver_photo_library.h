#pragma once
// The photo library on disk, in one folder:
//   photos.json                the index: order, names and framings
//   photos/<UUID>.rgb565       device pixels of each photo
//   photos/<UUID>.jpg          the upright source picture, for re-framing
//   screensaver.rgb565 (+ screensaver-name.txt)   a legacy single picture,
//                              moved into the library by loadAll
// Every file is written atomically and nothing is cached. Changes of the
// index are serialised, and an import adds its records to the index as it is
// when the import ends, so changes made meanwhile are kept. Index elements
// that cannot be read are skipped and written back unchanged; an index that
// is not a JSON array is moved aside to photos.json.unreadable (or the first
// free "-2", "-3"... after it) before a new one is written.
#include <filesystem>
#include <memory>
#include <mutex>

#include "info/screensaver_photo_service.h"

namespace tarn {

class BackgroundExecutor;
class BackgroundQueue;
class PhotoImaging;
class Scheduler;

class ScreensaverPhotoLibrary final : public ScreensaverPhotoService {
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;
    static constexpr size_t kPixelBytes = 307200;
    // Longer side of decoded pictures and source JPEGs.
    static constexpr int kSourceLimit = 2048;
    // The most bytes read of a photo's kept source picture.
    static constexpr size_t kSourceFileLimit = size_t{64} << 20;

    ScreensaverPhotoLibrary(std::filesystem::path directory, const PhotoImaging& imaging,
                            BackgroundExecutor& executor, Scheduler& main);
    ~ScreensaverPhotoLibrary() override;

    std::filesystem::path directory() const override { return directory_; }

    std::vector<SavedPhoto> loadAll() const override;
    void importPhotos(std::vector<PhotoItem> items, std::function<void(ImportResult)> done) override;
    Result<Unit, PhotoLibraryError> remove(const std::string& id) override;
    Result<Unit, PhotoLibraryError> reorder(const std::vector<std::string>& ids) override;
    Result<SavedPhoto, PhotoLibraryError> applyAdjustment(const PhotoAdjustment& adjustment,
                                                          const SavedPhoto& photo) override;

    // The import itself, on the calling thread.
    ImportResult importNow(const std::vector<PhotoItem>& items) const;

private:
    void migrateLegacy() const;

    std::filesystem::path directory_;
    const PhotoImaging& imaging_;
    mutable std::mutex indexMutex_;
    std::unique_ptr<BackgroundQueue> imports_;
};

}  // namespace tarn
