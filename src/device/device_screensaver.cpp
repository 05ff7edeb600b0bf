/*
 * Keeps the screensaver's settings, its photo library and the place of the current photo, and
 * draws photos while the screensaver is on show. Changes to photos go through the photo service
 * first; library_ then follows what was stored, and rebuildList copies ids and names into the
 * published list when photos are added, removed or moved. For drawing, layout picks the corner for
 * the labels, sendPhoto queues the image and then the labels, and advancePhoto moves on once the
 * interval has passed. The constructor loads the photos, but the stored settings apply only after
 * readSettings.
 */
#include "device/device_screensaver.h"

#include <algorithm>

#include "base/files.h"
#include "base/log.h"
#include "device/full_screen_image.h"
#include "info/screensaver_photo_library.h"

namespace tarn {
namespace {

constexpr Logger photosLog("photos");

// Gives an index, not an iterator, as callers compare it with photoIndex and keep it while the
// library changes.
std::optional<size_t> positionOf(const std::vector<SavedPhoto>& photos, const std::string& id) {
    auto it = std::find_if(photos.begin(), photos.end(),
                           [&](const SavedPhoto& photo) { return photo.id == id; });
    if (it == photos.end()) return std::nullopt;
    return static_cast<size_t>(it - photos.begin());
}

// Returns one item per file in the given order, also for files that could not be read. It uses no
// member of the class, so importFiles can run it on the background queue.
std::vector<PhotoItem> readPhotoFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<PhotoItem> items;
    for (const std::filesystem::path& file : files) {
        PhotoItem item{file.filename().string(), std::nullopt};
        // A file past the limit goes on without bytes, so it is named unreadable.
        if (auto bytes = files::readRegular(file, DeviceScreensaver::kPhotoFileLimit))
            item.data.emplace(bytes->begin(), bytes->end());
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

DeviceScreensaver::DeviceScreensaver(DeviceState& state, Scheduler& scheduler, Settings& settings,
                                     DeviceLink& link, ScreenNavigator& navigator,
                                     ScreenRefresh& screen, NotificationToasts& toasts,
                                     ScreensaverPhotoService& photos, const PhotoImaging* imaging,
                                     BackgroundExecutor* executor)
    : state_(state),
      scheduler_(scheduler),
      settings_(settings),
      link_(link),
      navigator_(navigator),
      screen_(screen),
      toasts_(toasts),
      photos_(photos),
      imaging_(imaging) {
    // Idle time counts from construction, so the first time-out runs in full.
    fields_.screensaver.lastInteraction = scheduler_.wallNow();
    library_ = photos_.loadAll();
    rebuildList();
    // Without an executor fileReads_ stays null, and importFiles reads the files directly in the
    // call.
    if (executor)
        fileReads_ = std::make_unique<BackgroundQueue>(*executor, scheduler_,
                                                       BackgroundQueue::Order::concurrent);
}

// Takes over the settings that are present and valid; for the others the value already in fields_
// stays.
void DeviceScreensaver::readSettings() {
    ScreensaverState& screensaver = fields_.screensaver;
    if (auto enabled = settings_.boolean("screensaver.enabled").value)
        screensaver.isEnabled = *enabled;
    if (auto onLock = settings_.boolean("screensaver.onLock").value)
        screensaver.startsWhenScreenLocks = *onLock;
    // A missing value becomes 0 and is dropped together with stored zeros and negative numbers. A
    // time-out of 0 would start the screensaver at the next tick, an interval of 0 would change
    // the photo at each one.
    if (double timeout = settings_.real("screensaver.timeout").valueOr(0); timeout > 0)
        screensaver.timeout = timeout;
    if (double interval = settings_.real("screensaver.photoInterval").valueOr(0); interval > 0)
        screensaver.photoInterval = interval;
    if (auto name = settings_.string("screensaver.style").value) {
        // A style name that is not known leaves the current style.
        if (auto style = screensaverStyleFromRawValue(*name)) screensaver.style = *style;
    }
}

bool DeviceScreensaver::lockedWithScreensaver() const {
    return fields_.screensaver.startsWhenScreenLocks && fields_.screensaver.isScreenLocked;
}

// Records the state and reports it, without starting or ending the screensaver; screenLockChanged
// does that as well.
void DeviceScreensaver::setScreenLocked(bool locked) {
    fields_.screensaver.isScreenLocked = locked;
    onChange();
}

// Without a compatible device the active screen is left alone.
void DeviceScreensaver::start() {
    if (!state_.state.isCompatible()) return;
    navigator_.startScreensaver();
}

void DeviceScreensaver::setEnabled(bool enabled) {
    ScreensaverState& screensaver = fields_.screensaver;
    screensaver.isEnabled = enabled;
    settings_.set("screensaver.enabled", enabled);
    // The time before the change does not count as idle, so switching the screensaver on does not
    // start it at the next tick.
    screensaver.lastInteraction = scheduler_.wallNow();
    onChange();
    if (!enabled) navigator_.dismissScreensaver();
}

void DeviceScreensaver::setStartsWhenScreenLocks(bool starts) {
    fields_.screensaver.startsWhenScreenLocks = starts;
    settings_.set("screensaver.onLock", starts);
    onChange();
}

void DeviceScreensaver::setTimeout(double seconds) {
    ScreensaverState& screensaver = fields_.screensaver;
    screensaver.timeout = seconds;
    settings_.set("screensaver.timeout", seconds);
    // The tick compares the time since lastInteraction with the time-out. Without this restart,
    // going from 600 to 60 seconds after 120 idle seconds would start the screensaver at once.
    screensaver.lastInteraction = scheduler_.wallNow();
    onChange();
    // The idle page shows the time-out.
    if (navigator_.fields().activeScreen == DeviceScreen::screensaver()) screen_.refreshScreen();
}

// Takes effect at the next advancePhoto, which measures from when the current photo was sent: with
// 20 seconds gone, a new interval of 15 changes the photo at the next tick.
void DeviceScreensaver::setPhotoInterval(double seconds) {
    fields_.screensaver.photoInterval = seconds;
    settings_.set("screensaver.photoInterval", seconds);
    onChange();
}

void DeviceScreensaver::setStyle(ScreensaverStyle style) {
    // The same style again writes no setting and causes no redraw.
    if (style == fields_.screensaver.style) return;
    fields_.screensaver.style = style;
    settings_.set("screensaver.style", std::string(screensaverStyleRawValue(style)));
    onChange();
    if (navigator_.fields().activeScreen == DeviceScreen::screensaver() && !library_.empty())
        screen_.refreshScreen();
}

// Saving a screen restarts the idle time. The screensaver is dismissed just when the saved screen
// is the one it covers, so that the new version comes into view.
void DeviceScreensaver::noteScreenSaved(const std::string& name) {
    noteInteraction(scheduler_.wallNow());
    if (navigator_.fields().activeScreen == DeviceScreen::screensaver() &&
        navigator_.fields().lastInteractiveScreen == DeviceScreen::custom(name))
        navigator_.dismissScreensaver();
}

// Records and logs the lock state first, whatever the settings are. Starting or ending the
// screensaver needs the setting and a compatible device, while the toast is dismissed on locking
// without one too.
void DeviceScreensaver::screenLockChanged(bool locked) {
    const bool connected = state_.state.isCompatible();
    ScreensaverState& screensaver = fields_.screensaver;
    screensaver.isScreenLocked = locked;
    onChange();
    link_.log(LogEntry::Direction::system, locked ? "Computer locked" : "Computer unlocked");
    const bool onLock = screensaver.startsWhenScreenLocks;
    if (onLock && locked) toasts_.dismiss();
    if (!onLock || !connected) return;
    if (navigator_.fields().activeScreen == DeviceScreen::screensaver()) {
        if (!locked) navigator_.dismissScreensaver();
    } else if (locked) {
        start();
    }
}

// Finds the labels' corner for the current photo and remembers it in fields_. None means that the
// index is outside the library, as when it is empty; buildPage then draws the idle page.
std::optional<ScreensaverPhotoLayout> DeviceScreensaver::layout() {
    if (fields_.photoIndex >= library_.size()) return std::nullopt;
    const SavedPhoto& photo = library_[fields_.photoIndex];
    const ScreensaverStyle style = fields_.screensaver.style;
    const auto& cached = fields_.photoCorner;
    // One cached corner is enough, since one photo is shown at a time. Id and style must both
    // match, so changing either leads to a new choice.
    if (cached && cached->photoID == photo.id && cached->style == style)
        return ScreensaverPhotoLayout{style, cached->corner};

    ScreensaverCorner corner = ScreensaverCorner::bottomLeft;
    // The pixels are measured for this style alone; minimal has a fixed corner and the others keep
    // the bottom left.
    if (style == ScreensaverStyle::quietCorner)
        corner = quietestCorner(photo.data);
    else if (style == ScreensaverStyle::minimal)
        corner = ScreensaverCorner::bottomRight;
    fields_.photoCorner = PhotoCorner{photo.id, style, corner};
    return ScreensaverPhotoLayout{style, corner};
}

// Sends the current photo with its labels, or nothing if there is no layout. The fade is applied
// to a copy, and its edge and strength depend on the same corner the labels use.
void DeviceScreensaver::sendPhoto(WallTime date) {
    const auto shown = layout();
    if (!shown) return;
    // The library keeps its pixels unfaded.
    std::vector<uint8_t> pixels = library_[fields_.photoIndex].data;
    const OverlayMetrics fade = overlayMetrics(shown->style, shown->corner);
    if (fade.edge != FadeEdge::none) applyFade(fade.edge, fade.band, pixels, fade.strength);
    // The photo takes the panel's one full-screen image from any backdrop.
    state_.backdropIdentity.reset();
    queueFullScreenImage(link_, pixels);
    // After the image, so the labels move to the new photo's corner.
    if (auto update = shown->updatePatch(link_.takeSequence(), date))
        link_.enqueue({std::move(*update)});
    // Restarts the interval for advancePhoto, so a photo sent after a removal or an adjustment
    // also stays for its full time.
    fields_.photoShownSince = date;
}

// Called with each tick, also while another screen is active, and returns early unless a change is
// due.
void DeviceScreensaver::advancePhoto(WallTime now) {
    if (navigator_.fields().activeScreen != DeviceScreen::screensaver()) return;
    // One photo has nothing to change to, and an empty library would make the modulo below divide
    // by zero.
    if (fields_.screensaver.photos.size() < 2 || library_.empty()) return;
    const std::chrono::duration<double> shown = now - fields_.photoShownSince;
    if (shown.count() < fields_.screensaver.photoInterval) return;
    // After the last photo comes the first: with three photos, index 2 goes to 0.
    fields_.photoIndex = (fields_.photoIndex + 1) % library_.size();
    onChange();
    sendPhoto(now);
}

// Must run after each change to the membership or order of library_, because advancePhoto reads
// the number of photos from this list.
void DeviceScreensaver::rebuildList() {
    std::vector<ScreensaverState::Photo> photos;
    for (const SavedPhoto& photo : library_) photos.push_back({photo.id, photo.displayName});
    fields_.screensaver.photos = std::move(photos);
}

// Clears the old error at once and runs the import as a posted task. The operation reports through
// a callback that may come later, so the lifetime is checked both before the start and in the
// callback.
void DeviceScreensaver::beginImport(Import operation) {
    fields_.screensaver.photoError.reset();
    onChange();
    scheduler_.post([this, life = guard_.lifetime(), operation = std::move(operation)] {
        if (life.expired()) return;
        // Read before the operation starts, so the callback can tell whether the idle page was on
        // show.
        const size_t before = library_.size();
        operation([this, life, before](ImportResult result) {
            if (life.expired()) return;
            ScreensaverState& screensaver = fields_.screensaver;
            if (result) {
                // New photos go to the end, so photoIndex still points at the same photo.
                library_.insert(library_.end(), result->begin(), result->end());
            } else {
                // The items that did import are stored: the library on disk has them.
                if (result.error().importError()) library_ = photos_.loadAll();
                screensaver.photoError = result.error().description();
            }
            rebuildList();
            onChange();
            photosLog.info("Photo import finished: " + std::to_string(library_.size()) +
                           " in library, error: " + screensaver.photoError.value_or("none"));
            // Just the change from an empty library replaces the idle page; otherwise the photo on
            // show stays until its interval ends.
            if (navigator_.fields().activeScreen == DeviceScreen::screensaver() && before == 0 &&
                !library_.empty())
                screen_.refreshScreen();
        });
    });
}

// Reads the files, in the background if there is a queue, and hands the items to the service. The
// service is captured by reference and must outlive the read; done moves along with the import and
// is used once.
void DeviceScreensaver::importFiles(std::vector<std::filesystem::path> files,
                                    ScreensaverPhotoService& service, ImportDone done) {
    auto import = [&service, done = std::move(done)](std::vector<PhotoItem> items) mutable {
        service.importPhotos(std::move(items), std::move(done));
    };
    if (!fileReads_) {
        import(readPhotoFiles(files));
        return;
    }
    fileReads_->run([files = std::move(files)] { return readPhotoFiles(files); },
                    std::move(import));
}

void DeviceScreensaver::importPicked(std::vector<PhotoItem> items, ScreensaverPhotoService& service,
                                     ImportDone done) {
    service.importPhotos(std::move(items), std::move(done));
}

// Removes the photo from the store first. If that fails, the library, the thumbnails and the shown
// photo stay as they are and just the error is reported.
void DeviceScreensaver::remove(const std::string& id) {
    ScreensaverState& screensaver = fields_.screensaver;
    if (auto removed = photos_.remove(id); !removed) {
        screensaver.photoError = removed.error().description();
        onChange();
        return;
    }
    // Looked up before the erase, since the correction of photoIndex below needs the old place.
    const auto removedAt = positionOf(library_, id);
    std::erase_if(library_, [&](const SavedPhoto& photo) { return photo.id == id; });
    thumbnails_.erase(id);
    rebuildList();
    screensaver.photoError.reset();
    onChange();

    const bool showing = navigator_.fields().activeScreen == DeviceScreen::screensaver();
    size_t& index = fields_.photoIndex;
    if (library_.empty()) {
        index = 0;
        if (showing) screen_.refreshScreen();  // the idle page
        return;
    }
    // A photo behind the shown one does not shift it.
    if (!removedAt || index < *removedAt) return;
    // A photo before the shown one moves it up a place; removing the shown
    // photo shows the one that took its place (the last stays on the panel
    // until the next change).
    const size_t r = *removedAt;
    // With photo 3 of four on show, removing photo 0 gives index 2. Removing index 2 of three
    // while it is shown gives the smaller of 2 and 1, so the index stays inside the library.
    index = std::min(r < index ? index - 1 : index, library_.size() - 1);
    if (index == r && showing) sendPhoto(scheduler_.wallNow());
}

// Moves the photos at the given positions, in their present order, to a destination counted in the
// list before the move. With A B C D, position 0 and destination 2, one kept photo (B) precedes
// the destination, so A goes in at 1 and the result is B A C D.
void DeviceScreensaver::move(const std::set<size_t>& positions, size_t destination) {
    // The id is kept because the index of the shown photo may change with the order.
    std::optional<std::string> shown;
    if (fields_.photoIndex < library_.size()) shown = library_[fields_.photoIndex].id;

    std::vector<SavedPhoto> moved;
    std::vector<SavedPhoto> reordered;
    size_t insertAt = 0;
    for (size_t i = 0; i < library_.size(); ++i) {
        if (i == destination) insertAt = reordered.size();
        (positions.contains(i) ? moved : reordered).push_back(library_[i]);
    }
    // The loop does not reach a destination at or past the end, so the photos are appended here.
    if (destination >= library_.size()) insertAt = reordered.size();
    reordered.insert(reordered.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(),
                     moved.end());

    std::vector<std::string> ids;
    for (const SavedPhoto& photo : reordered) ids.push_back(photo.id);
    // An unchanged order is not stored and reports no change.
    if (std::equal(ids.begin(), ids.end(), library_.begin(), library_.end(),
                   [](const std::string& id, const SavedPhoto& photo) { return id == photo.id; }))
        return;

    ScreensaverState& screensaver = fields_.screensaver;
    // Stored before library_ is replaced, so a failure leaves the old order in memory.
    if (auto stored = photos_.reorder(ids); !stored) {
        screensaver.photoError = stored.error().description();
        onChange();
        return;
    }
    library_ = std::move(reordered);
    // The index follows the shown photo to its new place, so nothing has to be sent to the device.
    if (shown) {
        if (auto at = positionOf(library_, *shown)) fields_.photoIndex = *at;
    }
    rebuildList();
    screensaver.photoError.reset();
    onChange();
}

void DeviceScreensaver::move(const std::string& id, int offset) {
    const auto at = positionOf(library_, id);
    if (!at) return;
    // Signed, so a step up from the first place gives -1 and is refused instead of wrapping to a
    // huge index.
    const auto target = static_cast<std::ptrdiff_t>(*at) + offset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(library_.size())) return;
    // List-move destinations count places before the move: one down is i + 2.
    move({*at}, static_cast<size_t>(offset > 0 ? target + 1 : target));
}

// Lets the service produce the adjusted photo and puts it in the same place, so index and order
// stay. An unknown id or an equal adjustment returns before any work, leaving an earlier error in
// place.
void DeviceScreensaver::saveAdjustment(const PhotoAdjustment& adjustment, const std::string& id) {
    const auto at = positionOf(library_, id);
    if (!at || library_[*at].adjustment == adjustment) return;
    ScreensaverState& screensaver = fields_.screensaver;
    auto updated = photos_.applyAdjustment(adjustment, library_[*at]);
    if (!updated) {
        screensaver.photoError = updated.error().description();
        onChange();
        return;
    }
    library_[*at] = std::move(*updated);
    // Dropped so that the next preview is made from the new pixels.
    thumbnails_.erase(id);
    // New pixels: the quiet corner is measured again.
    fields_.photoCorner.reset();
    screensaver.photoError.reset();
    onChange();
    // Another photo gets its new pixels when its turn comes.
    if (navigator_.fields().activeScreen == DeviceScreen::screensaver() &&
        *at == fields_.photoIndex)
        sendPhoto(scheduler_.wallNow());
}

// Prefers the stored source file and falls back to the panel-sized pixels of the library. The flag
// in the result is true for the source and false for the fallback.
std::optional<DeviceScreensaver::CropSource> DeviceScreensaver::forCropping(
    const std::string& id) const {
    const auto at = positionOf(library_, id);
    const PhotoImaging* imaging = imaging_;
    if (!at || !imaging) return std::nullopt;
    const SavedPhoto& photo = library_[*at];

    // If there is no folder, or reading, decoding or converting the file fails, control falls
    // through to the library's pixels.
    if (const auto folder = photos_.directory(); !folder.empty()) {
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
    auto image = imaging->rgb565Image(photo.data, ScreensaverPhotoLibrary::kWidth,
                                      ScreensaverPhotoLibrary::kHeight);
    if (!image) return std::nullopt;
    auto pixels = imaging->rgbaBitmap(*image);
    if (!pixels) return std::nullopt;
    return CropSource{std::move(*pixels), false, photo.adjustment};
}

// Makes the bitmap on first use and keeps it by id until the photo is removed or adjusted. A
// failure returns null and is not remembered, so the next call tries again.
std::shared_ptr<const RgbaBitmap> DeviceScreensaver::preview(const std::string& id) {
    if (auto cached = thumbnails_.find(id); cached != thumbnails_.end()) return cached->second;
    const auto at = positionOf(library_, id);
    const PhotoImaging* imaging = imaging_;
    if (!at || !imaging) return nullptr;
    auto image = imaging->rgb565Image(library_[*at].data, ScreensaverPhotoLibrary::kWidth,
                                      ScreensaverPhotoLibrary::kHeight);
    if (!image) return nullptr;
    auto pixels = imaging->rgbaBitmap(*image);
    if (!pixels) return nullptr;
    // Shared ownership lets a caller go on using the bitmap after its entry is erased from
    // thumbnails_.
    auto preview = std::make_shared<const RgbaBitmap>(std::move(*pixels));
    thumbnails_[id] = preview;
    return preview;
}

}  // namespace tarn
