#pragma once
// The photo library's index file, "photos.json": a compact JSON array of
// {"id", "name", "adjustment"?} records in library order. Elements are read
// one by one: one that cannot be read is kept as it was stored and written
// back unchanged, and a framing that cannot be read loads as the default
// one while its stored object is kept until the photo is framed anew.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json_value.h"
#include "base/result.h"
#include "base/uuid.h"
#include "info/photo_adjustment.h"

namespace tarn::photo_index {

struct Entry {
    UUID id;
    std::string name;
    std::optional<PhotoAdjustment> adjustment;
    // A stored framing that could not be read, written back as it was.
    std::optional<JSONValue> keptAdjustment;

    void setAdjustment(const PhotoAdjustment& value) {
        adjustment = value;
        keptAdjustment.reset();
    }
};

struct Element {
    std::optional<Entry> entry;  // none: unreadable, written back as stored
    JSONValue stored;
};

struct Index {
    std::vector<Element> elements;
    // The file there is no JSON array; it is moved aside before a new one is written.
    bool setAside = false;
    // Why the file there cannot be read: it stays as it is and is not saved over.
    std::optional<std::string> kept;

    void append(Entry entry) { elements.push_back({std::move(entry), JSONValue()}); }
};

Index decode(std::string_view bytes);
std::string encode(const Index& index);

// A missing file is an empty index, and so is one that cannot be read (it is
// kept). The most bytes of photos.json read; a larger file is set aside.
constexpr size_t kFileLimit = size_t{16} << 20;
Index load(const std::filesystem::path& file);
Result<Unit, files::FileError> save(const std::filesystem::path& file, const Index& index);

}  // namespace tarn::photo_index
