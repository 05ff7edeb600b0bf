#pragma once
// The chooser of photos for the screensaver: the user picks any number of
// pictures, and each picked item hands over its bytes when asked. Main
// thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

class PickedPhoto {
public:
    using Data = std::optional<std::vector<uint8_t>>;
    virtual ~PickedPhoto() = default;
    // done runs on the main thread, at once or later, with the item's bytes
    // or none when they cannot be had; never once the item's picker is gone.
    virtual void loadData(std::function<void(Data)> done) = 0;
};
using PickedPhotos = std::vector<std::shared_ptr<PickedPhoto>>;

class PhotoPicker {
public:
    virtual ~PhotoPicker() = default;
    // Modal; the picked items in the order chosen, none when cancelled.
    virtual PickedPhotos pick() = 0;
    // A file dropped on a window, read like a picked one.
    virtual std::shared_ptr<PickedPhoto> fileItem(const std::string& path) = 0;
};

}  // namespace tarn
