#pragma once
// The screensaver's photo library as the rest of the app sees it: the saved
// photos in library order, and the changes the Screensaver pane asks for.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/result.h"
#include "info/photo_adjustment.h"

namespace tarn {

struct SavedPhoto {
    std::string id;             // UUID text, upper case
    std::vector<uint8_t> data;  // 480 x 320 little-endian RGB565, 307200 bytes
    std::string displayName;
    PhotoAdjustment adjustment;  // the default framing when none was chosen
    bool operator==(const SavedPhoto&) const = default;
};

// One picture to import; data is absent when its bytes could not be had.
struct PhotoItem {
    std::string name;
    std::optional<std::vector<uint8_t>> data;
};

// Items that are absent, not pictures, or could not be converted.
struct ImportError {
    std::vector<std::string> unreadable;  // names, in item order
    // "Could not read a.png, b.heic"
    std::string description() const;
};

// A file error as the system words it, or the items that could not be read.
struct PhotoLibraryError {
    std::variant<files::FileError, ImportError> cause;
    std::string description() const;
    const ImportError* importError() const { return std::get_if<ImportError>(&cause); }
};

class ScreensaverPhotoService {
public:
    using ImportResult = Result<std::vector<SavedPhoto>, PhotoLibraryError>;

    virtual ~ScreensaverPhotoService() = default;
    // The library's folder; its "photos" folder holds each photo's source
    // picture as "<id>.jpg" once there is one.
    virtual std::filesystem::path directory() const = 0;
    // Never fails: unreadable records and photos without valid pixels are left out.
    virtual std::vector<SavedPhoto> loadAll() const = 0;
    // Stores the items off the main thread; done runs on the main thread with
    // the new photos in item order. When some item fails the others are still
    // stored and listed, and the result is an ImportError naming the failures.
    virtual void importPhotos(std::vector<PhotoItem> items,
                              std::function<void(ImportResult)> done) = 0;
    virtual Result<Unit, PhotoLibraryError> remove(const std::string& id) = 0;
    // The named photos first, in the given order; the rest keep theirs.
    virtual Result<Unit, PhotoLibraryError> reorder(const std::vector<std::string>& ids) = 0;
    // Renders the photo anew with the framing and records the framing.
    virtual Result<SavedPhoto, PhotoLibraryError> applyAdjustment(const PhotoAdjustment& adjustment,
                                                                  const SavedPhoto& photo) = 0;
};

}  // namespace tarn
