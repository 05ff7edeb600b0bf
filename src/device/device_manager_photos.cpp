// The Screensaver pane's photo operations: import, remove, reorder and
// re-frame, each keeping the library, the pane's list and the panel in step,
// and the pictures the pane shows (the crop source and the previews).
#include <algorithm>

#include "base/background_executor.h"
#include "base/files.h"
#include "base/log.h"
#include "device/device_manager.h"
#include "info/screensaver_photo_library.h"

namespace tarn {
namespace {

constexpr Logger photosLog("photos");

// Gives nothing for an unknown id, which callers must check before indexing the library.
std::optional<size_t> positionOf(const std::vector<SavedPhoto>& photos, const std::string& id) {
    auto it = std::find_if(photos.begin(), photos.end(),
                           [&](const SavedPhoto& photo) { return photo.id == id; });
    if (it == photos.end()) return std::nullopt;
    return static_cast<size_t>(it - photos.begin());
}

std::vector<PhotoItem> readPhotoFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<PhotoItem> items;
    for (const std::filesystem::path& file : files) {
        // Starts without bytes and keeps its name, so that an unreadable file still reaches the
        // import as an item.
        PhotoItem item{file.filename().string(), std::nullopt};
        // A file past the limit goes on without bytes, so it is named unreadable.
        if (auto bytes = files::readRegular(file, DeviceManager::kPhotoFileLimit))
            item.data.emplace(bytes->begin(), bytes->end());
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

// The pane's list is a copy of the library's ids and names, so this has to follow each change to
// photoLibrary_, before onChange() announces it.
void DeviceManager::rebuildPhotoList() {
    std::vector<ScreensaverState::Photo> photos;
    for (const SavedPhoto& photo : photoLibrary_) photos.push_back({photo.id, photo.displayName});
    state_.screensaver.photos = std::move(photos);
}

// Clears the last error at once and starts the operation in a posted task. The result may come
// later still, so the lifetime is checked both before the start and in the answer.
void DeviceManager::beginPhotoImport(PhotoImport operation) {
    state_.screensaver.photoError.reset();
    state_.onChange();
    services_.scheduler.post([this, life = guard_.lifetime(),
                              operation = std::move(operation)] {
        if (life.expired()) return;
        // Counted before the operation starts, to tell afterwards whether the library went from
        // empty to filled.
        const size_t before = photoLibrary_.size();
        operation([this, life, before](PhotoImportResult result) {
            if (life.expired()) return;
            ScreensaverState& screensaver = state_.screensaver;
            if (result) {
                photoLibrary_.insert(photoLibrary_.end(), result->begin(), result->end());
            } else {
                // The items that did import are stored: the library on disk has them.
                if (result.error().importError()) photoLibrary_ = services_.photoService.loadAll();
                screensaver.photoError = result.error().description();
            }
            rebuildPhotoList();
            state_.onChange();
            photosLog.info("Photo import finished: " + std::to_string(photoLibrary_.size()) +
                           " in library, error: " + screensaver.photoError.value_or("none"));
            // Only the first photos need a new screen, as they replace the idle page. If photos
            // were there before, the one on the panel stays.
            if (state_.activeScreen == DeviceScreen::screensaver() && before == 0 &&
                !photoLibrary_.empty())
                refreshScreen();
        });
    });
}

void DeviceManager::importPhotoFiles(std::vector<std::filesystem::path> files,
                                     ScreensaverPhotoService& service, PhotoImportDone done) {
    // The service is held by reference and must outlive the read, because this may run after
    // importPhotoFiles() has returned. The items and the callback are moved out, so it can run
    // only once.
    auto import = [&service, done = std::move(done)](std::vector<PhotoItem> items) mutable {
        service.importPhotos(std::move(items), std::move(done));
    };
    // Without an executor the files are read on the calling thread, which waits for them.
    if (!fileReads_) {
        import(readPhotoFiles(files));
        return;
    }
    fileReads_->run([files = std::move(files)] { return readPhotoFiles(files); },
                    std::move(import));
}

void DeviceManager::importPickedPhotos(std::vector<PhotoItem> items,
                                       ScreensaverPhotoService& service, PhotoImportDone done) {
    service.importPhotos(std::move(items), std::move(done));
}

// The store goes first: if it refuses, the library, the list and the panel stay as they were and
// only the error is shown. The other changes here keep to the same order.
void DeviceManager::removePhotos(const std::string& id) {
    ScreensaverState& screensaver = state_.screensaver;
    if (auto removed = services_.photoService.remove(id); !removed) {
        screensaver.photoError = removed.error().description();
        state_.onChange();
        return;
    }
    // Looked up before the erase, since the shown index can only be corrected from the old
    // position.
    const auto removedAt = positionOf(photoLibrary_, id);
    std::erase_if(photoLibrary_, [&](const SavedPhoto& photo) { return photo.id == id; });
    thumbnails_.erase(id);
    rebuildPhotoList();
    screensaver.photoError.reset();
    state_.onChange();

    const bool showing = state_.activeScreen == DeviceScreen::screensaver();
    size_t& index = state_.photoIndex;
    if (photoLibrary_.empty()) {
        index = 0;
        if (showing) refreshScreen();  // the idle page
        return;
    }
    if (!removedAt || index < *removedAt) return;
    // A photo before the shown one moves it up a place; removing the shown
    // photo shows the one that took its place (the last stays on the panel
    // until the next change).
    const size_t r = *removedAt;
    // With index 3, removing place 1 gives 2, still the same photo. Removing the shown photo at
    // place 1 leaves the index at 1, where the next photo now stands. If the shown one was last of
    // four, 3 is cut to 2.
    index = std::min(r < index ? index - 1 : index, photoLibrary_.size() - 1);
    if (index == r && showing) sendScreensaverPhoto(services_.scheduler.wallNow());
}

// Takes the chosen photos out and puts them back together, in their old order, before the photo
// that stood at the destination. Moving place 0 of A, B, C, D to destination 3 gives B, C, A, D:
// the insert point is 2, as only B and C were kept before D.
void DeviceManager::movePhotos(const std::set<size_t>& positions, size_t destination) {
    std::optional<std::string> shown;
    if (state_.photoIndex < photoLibrary_.size()) shown = photoLibrary_[state_.photoIndex].id;

    std::vector<SavedPhoto> moved;
    std::vector<SavedPhoto> reordered;
    size_t insertAt = 0;
    for (size_t i = 0; i < photoLibrary_.size(); ++i) {
        if (i == destination) insertAt = reordered.size();
        (positions.contains(i) ? moved : reordered).push_back(photoLibrary_[i]);
    }
    // The loop does not reach a destination at or past the end, so the photos are appended.
    if (destination >= photoLibrary_.size()) insertAt = reordered.size();
    reordered.insert(reordered.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(),
                     moved.end());

    std::vector<std::string> ids;
    for (const SavedPhoto& photo : reordered) ids.push_back(photo.id);
    // A move that ends in the same order, such as place 1 to destination 1 or 2, is not stored.
    if (std::equal(ids.begin(), ids.end(), photoLibrary_.begin(), photoLibrary_.end(),
                   [](const std::string& id, const SavedPhoto& photo) { return id == photo.id; }))
        return;

    ScreensaverState& screensaver = state_.screensaver;
    if (auto stored = services_.photoService.reorder(ids); !stored) {
        screensaver.photoError = stored.error().description();
        state_.onChange();
        return;
    }
    photoLibrary_ = std::move(reordered);
    if (shown) {
        // The index follows the shown photo by its id, so the panel keeps its picture and needs
        // nothing sent.
        if (auto at = positionOf(photoLibrary_, *shown)) state_.photoIndex = *at;
    }
    rebuildPhotoList();
    screensaver.photoError.reset();
    state_.onChange();
}

void DeviceManager::movePhoto(const std::string& id, int offset) {
    const auto at = positionOf(photoLibrary_, id);
    if (!at) return;
    // Signed, so that a step above the first photo gives a negative number to reject instead of
    // wrapping round.
    const auto target = static_cast<std::ptrdiff_t>(*at) + offset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(photoLibrary_.size())) return;
    // List-move destinations count places before the move: one down is i + 2.
    movePhotos({*at}, static_cast<size_t>(offset > 0 ? target + 1 : target));
}

// An unknown photo or an unchanged adjustment ends here, before the pixels are made again.
void DeviceManager::savePhotoAdjustment(const PhotoAdjustment& adjustment, const std::string& id) {
    const auto at = positionOf(photoLibrary_, id);
    if (!at || photoLibrary_[*at].adjustment == adjustment) return;
    ScreensaverState& screensaver = state_.screensaver;
    auto updated = services_.photoService.applyAdjustment(adjustment, photoLibrary_[*at]);
    if (!updated) {
        screensaver.photoError = updated.error().description();
        state_.onChange();
        return;
    }
    photoLibrary_[*at] = std::move(*updated);
    // The preview was made from the old pixels, so photoPreview() has to build a new one.
    thumbnails_.erase(id);
    // New pixels: the quiet corner is measured again.
    state_.photoCorner.reset();
    screensaver.photoError.reset();
    state_.onChange();
    if (state_.activeScreen == DeviceScreen::screensaver() && *at == state_.photoIndex)
        sendScreensaverPhoto(services_.scheduler.wallNow());
}

// Prefers the stored source picture and falls back to the panel-sized pixels if it is absent or
// cannot be read or decoded. The flag in the result is true for the source and false for the
// fallback. The current adjustment goes along in both cases.
std::optional<DeviceManager::CropSource> DeviceManager::photoForCropping(
    const std::string& id) const {
    const auto at = positionOf(photoLibrary_, id);
    const PhotoImaging* imaging = services_.photoImaging;
    if (!at || !imaging) return std::nullopt;
    const SavedPhoto& photo = photoLibrary_[*at];

    if (const auto folder = services_.photoService.directory(); !folder.empty()) {
        const auto source = folder / "photos" / (photo.id + ".jpg");
        if (auto bytes = files::readRegular(source, ScreensaverPhotoLibrary::kSourceFileLimit)) {
            const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
            if (auto image = imaging->photoThumbnail({data, bytes->size()},
                                                     ScreensaverPhotoLibrary::kSourceLimit)) {
                if (auto pixels = imaging->rgbaBitmap(*image))
                    return CropSource{std::move(*pixels), true, photo.adjustment};
            }
        }
    }
    // These pixels are the ones the panel gets, so they are already framed by the earlier
    // adjustment.
    auto image = imaging->rgb565Image(photo.data, ScreensaverPhotoLibrary::kWidth,
                                      ScreensaverPhotoLibrary::kHeight);
    if (!image) return std::nullopt;
    auto pixels = imaging->rgbaBitmap(*image);
    if (!pixels) return std::nullopt;
    return CropSource{std::move(*pixels), false, photo.adjustment};
}

// Previews are made on first use and kept by id, so whatever changes or removes a photo must also
// erase its entry. Failures are not kept and are tried again on the next call. A caller's pointer
// stays valid after the entry is erased.
std::shared_ptr<const RgbaBitmap> DeviceManager::photoPreview(const std::string& id) {
    if (auto cached = thumbnails_.find(id); cached != thumbnails_.end()) return cached->second;
    const auto at = positionOf(photoLibrary_, id);
    const PhotoImaging* imaging = services_.photoImaging;
    if (!at || !imaging) return nullptr;
    auto image = imaging->rgb565Image(photoLibrary_[*at].data, ScreensaverPhotoLibrary::kWidth,
                                      ScreensaverPhotoLibrary::kHeight);
    if (!image) return nullptr;
    auto pixels = imaging->rgbaBitmap(*image);
    if (!pixels) return nullptr;
    auto preview = std::make_shared<const RgbaBitmap>(std::move(*pixels));
    thumbnails_[id] = preview;
    return preview;
}

}  // namespace tarn
