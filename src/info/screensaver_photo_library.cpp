/*
 * Keeps the screensaver's photos on disk as an ordered index plus files named by each photo's id:
 * the rendered panel pixels and a JPEG from which they can be rendered again. Each change to the
 * index loads it, edits it and saves it under indexMutex_, so changes from different threads do
 * not overwrite each other. Slow picture work is done outside that lock. New photos get their
 * files before their index entry, and removed photos lose their entry before their files, so an
 * interruption between those steps leaves unlisted files and not entries without pictures.
 */
#include "info/screensaver_photo_library.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/background_executor.h"
#include "base/unicode.h"
#include "info/photo_imaging.h"
#include "info/photo_index.h"

namespace tarn {

namespace fs = std::filesystem;

std::string ImportError::description() const {
    std::string text = "Could not read ";
    for (size_t i = 0; i < unreadable.size(); ++i) {
        if (i > 0) text += ", ";
        text += unreadable[i];
    }
    return text;
}

std::string PhotoLibraryError::description() const {
    return std::visit([](const auto& error) -> std::string { return error.description(); }, cause);
}

namespace {

// The old single photo's name file holds a short name.
constexpr size_t kLegacyNameLimit = 4096;

PhotoLibraryError unreadable(std::string name) {
    return {ImportError{{std::move(name)}}};
}

PhotoLibraryError fileError(files::FileError error) { return {std::move(error)}; }

// A view without a copy: the vector must outlive its use and stay unmodified meanwhile.
std::string_view asText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<uint8_t> toBytes(const std::string& text) { return {text.begin(), text.end()}; }

Result<Unit, files::FileError> createFolder(const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error here, so callers can run this before each write.
    fs::create_directories(folder, ec);
    if (ec) return fail(files::FileError{"Cannot create " + folder.string() + ": " + ec.message()});
    return Unit{};
}

// Missing files are no error.
Result<Unit, files::FileError> deleteIfPresent(const fs::path& file) {
    std::error_code ec;
    // A missing file makes remove return false with ec clear, which is why only ec is tested.
    fs::remove(file, ec);
    if (ec) return fail(files::FileError{"Cannot delete " + file.string() + ": " + ec.message()});
    return Unit{};
}

// Errors are dropped because this cleans up after an earlier failure, and that failure is the one
// to report.
void deleteQuietly(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}

}  // namespace

ScreensaverPhotoLibrary::ScreensaverPhotoLibrary(fs::path directory, const PhotoImaging& imaging,
                                                 BackgroundExecutor& executor, Scheduler& main)
    : directory_(std::move(directory)),
      imaging_(imaging),
      imports_(std::make_unique<BackgroundQueue>(executor, main, BackgroundQueue::Order::serial)) {}

ScreensaverPhotoLibrary::~ScreensaverPhotoLibrary() = default;

namespace {

// File names come from the id and never from the display name, so two photos may share a name and
// a name may hold any characters.
struct Paths {
    fs::path directory;
    fs::path index() const { return directory / "photos.json"; }
    fs::path photos() const { return directory / "photos"; }
    fs::path pixels(const UUID& id) const { return photos() / (id.uuidString() + ".rgb565"); }
    fs::path jpeg(const UUID& id) const { return photos() / (id.uuidString() + ".jpg"); }
};

}  // namespace

// Moves the single photo of the older layout into the library. The caller must hold indexMutex_,
// since this loads and saves the index without locking. The old files are deleted last: an earlier
// failure returns with them in place, and the next loadAll tries again. No JPEG is written;
// applyAdjustment makes one from the pixels when the photo is first framed.
void ScreensaverPhotoLibrary::migrateLegacy() const {
    const Paths paths{directory_};
    const fs::path legacy = directory_ / "screensaver.rgb565";
    const fs::path legacyName = directory_ / "screensaver-name.txt";
    std::error_code ec;
    if (!fs::exists(legacy, ec)) return;
    auto pixels = files::readRegular(legacy, kPixelBytes);
    // A file of another length cannot be a full panel picture, so it is left where it is.
    if (!pixels || pixels->size() != kPixelBytes) return;
    std::string name = "Photo";
    // Taken as it is, line break and all.
    if (auto text = files::readRegular(legacyName, kLegacyNameLimit);
        text && unicode::isValidUtf8(*text))
        name = *text;

    const UUID id = UUID::random();
    if (!createFolder(paths.photos())) return;
    if (!files::writeAtomically(paths.pixels(id), *pixels)) return;
    photo_index::Index index = photo_index::load(paths.index());
    // The old photo goes in front of those already in the index.
    index.elements.insert(index.elements.begin(),
                          {photo_index::Entry{id, std::move(name), std::nullopt, std::nullopt},
                           JSONValue()});
    if (!photo_index::save(paths.index(), index)) return;
    fs::remove(legacy, ec);
    fs::remove(legacyName, ec);
}

std::vector<SavedPhoto> ScreensaverPhotoLibrary::loadAll() const {
    const Paths paths{directory_};
    photo_index::Index index;
    {
        // Held for the migration and the index only. The pixel files are read after it is
        // released, so a large library does not hold up other changes.
        std::lock_guard lock(indexMutex_);
        migrateLegacy();
        index = photo_index::load(paths.index());
    }
    std::vector<SavedPhoto> photos;
    for (const photo_index::Element& element : index.elements) {
        if (!element.entry) continue;
        const photo_index::Entry& entry = *element.entry;
        auto pixels = files::readRegular(paths.pixels(entry.id), kPixelBytes);
        // A photo whose pixels are missing or of the wrong length is left out of the result, but
        // its index entry stays.
        if (!pixels || pixels->size() != kPixelBytes) continue;
        // An entry with no framing, or with one that could not be read, is reported with the
        // default framing.
        photos.push_back({entry.id.uuidString(), toBytes(*pixels), entry.name,
                          entry.adjustment.value_or(PhotoAdjustment{})});
    }
    return photos;
}

ScreensaverPhotoService::ImportResult ScreensaverPhotoLibrary::importNow(
    const std::vector<PhotoItem>& items) const {
    const Paths paths{directory_};
    if (auto created = createFolder(paths.photos()); !created) return fail(fileError(created.error()));

    std::vector<photo_index::Entry> entries;
    std::vector<SavedPhoto> imported;
    std::vector<std::string> failed;
    std::vector<fs::path> written;
    // Undoes the whole import: the files of pictures that had already succeeded are deleted too,
    // because none of them is in the index yet.
    auto abandon = [&](files::FileError error) -> ImportResult {
        deleteQuietly(written);
        return fail(fileError(std::move(error)));
    };
    const PhotoAdjustment framing;
    for (const PhotoItem& item : items) {
        // Decoding the stored JPEG again renders from the very picture that
        // re-framing will read later.
        PhotoImagePtr picture = item.data ? imaging_.photoThumbnail(*item.data, kSourceLimit) : nullptr;
        // Each step yields nothing when the one before it failed, so the single test of pixels
        // below covers the chain. Past that test jpeg is known to hold a value.
        auto jpeg = picture ? imaging_.jpegData(*picture, 0.9) : std::nullopt;
        PhotoImagePtr source = jpeg ? imaging_.photoThumbnail(*jpeg, kSourceLimit) : nullptr;
        auto pixels = source ? imaging_.renderRGB565(*source, framing, kWidth, kHeight) : std::nullopt;
        if (!pixels || pixels->size() != kPixelBytes) {
            failed.push_back(item.name);
            continue;
        }
        const UUID id = UUID::random();
        for (const auto& [path, bytes] : {std::pair{paths.pixels(id), &*pixels}, {paths.jpeg(id), &*jpeg}}) {
            // Noted before the write, so that abandon also covers a path whose write fails.
            written.push_back(path);
            if (auto done = files::writeAtomically(path, asText(*bytes)); !done)
                return abandon(done.error());
        }
        // The default framing is not stored: the entry has no adjustment, and loadAll fills in the
        // default.
        entries.push_back({id, item.name, std::nullopt, std::nullopt});
        imported.push_back({id.uuidString(), std::move(*pixels), item.name, framing});
    }
    {
        // Merged into the index as it is now, so that changes made while the
        // pictures were converted are kept.
        std::lock_guard lock(indexMutex_);
        photo_index::Index index = photo_index::load(paths.index());
        for (photo_index::Entry& entry : entries) index.append(std::move(entry));
        if (auto saved = photo_index::save(paths.index(), index); !saved) return abandon(saved.error());
    }
    // Reached after the index is saved, so a partial failure still keeps the good pictures. With
    // three items and one unreadable, two are in the library and the error names the third; the
    // caller has to reload to see them.
    if (!failed.empty()) return fail(PhotoLibraryError{ImportError{std::move(failed)}});
    return imported;
}

void ScreensaverPhotoLibrary::importPhotos(std::vector<PhotoItem> items,
                                           std::function<void(ImportResult)> done) {
    // The job owns the items, so the caller's list need not outlive this call. The queue is
    // serial, so imports are added to the index in the order they were requested.
    imports_->run([this, items = std::move(items)] { return importNow(items); },
                  [done = std::move(done)](ImportResult result) { done(std::move(result)); });
}

Result<Unit, PhotoLibraryError> ScreensaverPhotoLibrary::remove(const std::string& id) {
    const Paths paths{directory_};
    // Only a well-formed id names files, so an id can never reach outside the folder.
    const std::optional<UUID> uuid = UUID::fromString(id);
    {
        std::lock_guard lock(indexMutex_);
        photo_index::Index index = photo_index::load(paths.index());
        // Unreadable elements have no entry and never match, so a removal leaves them in place. A
        // malformed id matches nothing either, and the call then succeeds without deleting a file.
        std::erase_if(index.elements, [&](const photo_index::Element& element) {
            return uuid && element.entry && element.entry->id == *uuid;
        });
        if (auto saved = photo_index::save(paths.index(), index); !saved)
            return fail(fileError(saved.error()));
    }
    if (!uuid) return Unit{};
    for (const fs::path& file : {paths.pixels(*uuid), paths.jpeg(*uuid)})
        if (auto deleted = deleteIfPresent(file); !deleted) return fail(fileError(deleted.error()));
    return Unit{};
}

// Gives each element a sort key and sorts by it. Ids that are malformed or not in the index have
// no effect, and elements that ids does not mention are kept.
Result<Unit, PhotoLibraryError> ScreensaverPhotoLibrary::reorder(const std::vector<std::string>& ids) {
    const Paths paths{directory_};
    std::unordered_map<UUID, size_t> position;
    // emplace does not replace an existing key, so an id listed twice counts at its first
    // position.
    for (size_t i = 0; i < ids.size(); ++i)
        if (auto uuid = UUID::fromString(ids[i])) position.emplace(*uuid, i);

    std::lock_guard lock(indexMutex_);
    photo_index::Index index = photo_index::load(paths.index());
    std::vector<std::pair<size_t, photo_index::Element>> keyed;
    keyed.reserve(index.elements.size());
    for (size_t i = 0; i < index.elements.size(); ++i) {
        photo_index::Element& element = index.elements[i];
        // Elements not named in ids sort behind all named ones, in their present order. With A, X,
        // B, C stored, X unreadable, and ids C, A, the keys are 1, 3, 4, 0 and the result is C, A,
        // X, B.
        size_t key = ids.size() + i;
        if (element.entry)
            if (auto found = position.find(element.entry->id); found != position.end())
                key = found->second;
        keyed.emplace_back(key, std::move(element));
    }
    // Stable, because entries sharing one id get equal keys and should keep their order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) index.elements[i] = std::move(keyed[i].second);
    if (auto saved = photo_index::save(paths.index(), index); !saved)
        return fail(fileError(saved.error()));
    return Unit{};
}

// Renders the photo again with a new framing, then stores the pixels and the framing. The work
// starts from the stored JPEG and not from the current pixels, so repeated framings do not build
// on one another's crops.
Result<SavedPhoto, PhotoLibraryError> ScreensaverPhotoLibrary::applyAdjustment(
    const PhotoAdjustment& adjustment, const SavedPhoto& photo) {
    const Paths paths{directory_};
    const std::optional<UUID> id = UUID::fromString(photo.id);
    if (!id) return fail(unreadable(photo.displayName));

    PhotoImagePtr source;
    if (auto jpeg = files::readRegular(paths.jpeg(*id), kSourceFileLimit))
        source = imaging_.photoThumbnail(asBytes(*jpeg), kSourceLimit);
    // Covers a photo without a usable JPEG, such as a migrated one. The picture is rebuilt from
    // the caller's pixels, so photo.data must hold the current rendering.
    if (!source) {
        // Later framings start from this same picture.
        source = imaging_.rgb565Image(photo.data, kWidth, kHeight);
        auto jpeg = source ? imaging_.jpegData(*source, 1.0) : std::nullopt;
        if (!jpeg) return fail(unreadable(photo.displayName));
        if (auto written = files::writeAtomically(paths.jpeg(*id), asText(*jpeg)); !written)
            return fail(fileError(written.error()));
    }
    // Rendered before the lock is taken, so other index changes need not wait for it.
    auto pixels = imaging_.renderRGB565(*source, adjustment, kWidth, kHeight);
    if (!pixels || pixels->size() != kPixelBytes) return fail(unreadable(photo.displayName));

    // Spans both writes, so two framings applied at once cannot leave the pixels of one beside the
    // stored adjustment of the other.
    std::lock_guard lock(indexMutex_);
    if (auto written = files::writeAtomically(paths.pixels(*id), asText(*pixels)); !written)
        return fail(fileError(written.error()));
    // Loaded only now, so changes made during rendering are kept. setAdjustment also drops a
    // stored framing that could not be read, since the new one replaces it.
    photo_index::Index index = photo_index::load(paths.index());
    for (photo_index::Element& element : index.elements)
        if (element.entry && element.entry->id == *id) element.entry->setAdjustment(adjustment);
    if (auto saved = photo_index::save(paths.index(), index); !saved)
        return fail(fileError(saved.error()));
    return SavedPhoto{photo.id, std::move(*pixels), photo.displayName, adjustment};
}

}  // namespace tarn
