#pragma once
// The screensaver's photo store on disk, as far as the device manager needs it
// so far: the saved photos in library order.
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct SavedPhoto {
    std::string id;             // UUID text
    std::vector<uint8_t> data;  // the photo's 480 x 320 frame
    std::string displayName;
};

class ScreensaverPhotoService {
public:
    virtual ~ScreensaverPhotoService() = default;
    // Unreadable entries are skipped.
    virtual std::vector<SavedPhoto> loadAll() const = 0;
};

}  // namespace tarn
