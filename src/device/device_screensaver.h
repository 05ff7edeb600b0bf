#pragma once
// The screensaver on the device: its settings (each stored at once), the
// screen lock, the photo library it shows with the shown photo's layout and
// quiet corner, moving on to the next photo, and the Screensaver pane's
// photo operations (import, remove, reorder, re-frame), each keeping the
// library, the pane's list and the panel in step. It keeps the screensaver's
// fields and tells of their changes. Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/background_executor.h"
#include "base/lifetime.h"
#include "base/scheduler.h"
#include "base/settings.h"
#include "base/signal.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/notification_toasts.h"
#include "device/screen_navigator.h"
#include "device/screen_refresh.h"
#include "device/screensaver_watch.h"
#include "info/photo_imaging.h"
#include "info/screensaver_photo_layout.h"
#include "info/screensaver_photo_service.h"
#include "info/screensaver_state.h"

namespace tarn {

class DeviceScreensaver final : public ScreensaverWatch {
public:
    // The corner last worked out over a photo, for which photo and style.
    struct PhotoCorner {
        std::string photoID;
        ScreensaverStyle style = ScreensaverStyle::corner;
        ScreensaverCorner corner = ScreensaverCorner::bottomLeft;
        bool operator==(const PhotoCorner&) const = default;
    };
    // The settings, the lock, the pane's photo list and the last photo
    // failure; the library position of the photo on show, when a photo was
    // last sent, and the corner last worked out.
    struct Fields {
        ScreensaverState screensaver;
        size_t photoIndex = 0;
        WallTime photoShownSince{};
        std::optional<PhotoCorner> photoCorner;
    };

    // Photo files are read on the executor (none: on the main thread); the
    // imaging makes crop sources and previews (none: there are neither).
    DeviceScreensaver(DeviceState& state, Scheduler& scheduler, Settings& settings,
                      DeviceLink& link, ScreenNavigator& navigator, ScreenRefresh& screen,
                      NotificationToasts& toasts, ScreensaverPhotoService& photos,
                      const PhotoImaging* imaging, BackgroundExecutor* executor);
    DeviceScreensaver(const DeviceScreensaver&) = delete;
    DeviceScreensaver& operator=(const DeviceScreensaver&) = delete;

    // Emitted once per change of the settings, the lock, the photo list,
    // the failure or the photo on show; not for the interaction stamp, the
    // send time or the corner, which nothing shows.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    bool lockedWithScreensaver() const override;
    void noteInteraction(WallTime at) override { fields_.screensaver.lastInteraction = at; }
    // The lock state found at start, taken without acting on it.
    void setScreenLocked(bool locked);

    // The stored settings; values of the wrong type keep the defaults.
    void readSettings();

    // Settings, each stored at once; a style equal to the current one writes
    // and redraws nothing.
    void setEnabled(bool enabled);
    void setStartsWhenScreenLocks(bool starts);
    void setTimeout(double seconds);
    void setPhotoInterval(double seconds);
    void setStyle(ScreensaverStyle style);
    // The editor saved the custom screen of that name: counts as use, and
    // shows the screen when the screensaver covers it.
    void noteScreenSaved(const std::string& name);
    void screenLockChanged(bool locked);

    void start();
    const std::vector<SavedPhoto>& photoLibrary() const { return library_; }
    // The shown photo's style and corner; none without a photo at photoIndex.
    // A photo's quiet corner is measured once per photo and style.
    std::optional<ScreensaverPhotoLayout> layout();
    // The shown photo, faded under its clock, as the panel's full-screen
    // image, then the overlay moved to its corner.
    void sendPhoto(WallTime date);
    // The next photo (wrapping) once the shown one has had its interval.
    void advancePhoto(WallTime now);

    // Photo library operations. Failures end in the screensaver's photoError.
    using ImportResult = ScreensaverPhotoService::ImportResult;
    using ImportDone = std::function<void(ImportResult)>;
    using Import = std::function<void(ImportDone)>;
    // Runs the import on the main thread soon, adds what it brought to the
    // library and redraws an idle screensaver that now has a photo.
    void beginImport(Import operation);
    // Reads the files off the main thread (at most kPhotoFileLimit bytes
    // each; anything else is reported unreadable by name) and imports them.
    static constexpr size_t kPhotoFileLimit = size_t{64} << 20;
    void importFiles(std::vector<std::filesystem::path> files, ScreensaverPhotoService& service,
                     ImportDone done);
    void importPicked(std::vector<PhotoItem> items, ScreensaverPhotoService& service,
                      ImportDone done);
    void remove(const std::string& id);
    // Moves the photos at the positions before destination, a position
    // counted before the move; the moved photos keep their order.
    void move(const std::set<size_t>& positions, size_t destination);
    // One step up (-1) or down (+1); nothing past either end.
    void move(const std::string& id, int offset);
    void saveAdjustment(const PhotoAdjustment& adjustment, const std::string& id);
    // The picture the crop editor frames: the photo's source picture (at
    // most 2048 px) when it has one, else its 480 x 320 pixels.
    struct CropSource {
        RgbaBitmap image;
        bool isSourcePicture = false;
        PhotoAdjustment adjustment;
    };
    std::optional<CropSource> forCropping(const std::string& id) const;
    // The list's preview of a photo, made once and kept until the photo is
    // removed or re-framed.
    std::shared_ptr<const RgbaBitmap> preview(const std::string& id);

private:
    // The screensaver's photos as the library's ids and names, in its order.
    void rebuildList();

    DeviceState& state_;
    Fields fields_;
    Scheduler& scheduler_;
    Settings& settings_;
    DeviceLink& link_;
    ScreenNavigator& navigator_;
    ScreenRefresh& screen_;
    NotificationToasts& toasts_;
    ScreensaverPhotoService& photos_;
    const PhotoImaging* imaging_;
    std::vector<SavedPhoto> library_;
    std::map<std::string, std::shared_ptr<const RgbaBitmap>> thumbnails_;
    LifetimeGuard guard_;
    // Last, so that it goes first: its readings still running end before the rest.
    std::unique_ptr<BackgroundQueue> fileReads_;
};

}  // namespace tarn
