/*
 * Turns the photo index into JSON text and back while carrying along whatever it cannot interpret.
 * Decoding makes one vector slot per array element, holding either a readable entry or the stored
 * value, and encoding walks the same slots, so order survives the round trip. Loading also records
 * the state of the file in setAside and kept, and saving acts on them, so save needs the index
 * that load returned with both fields intact.
 */
#include "info/photo_index.h"

#include <cerrno>

namespace tarn::photo_index {

namespace {

std::optional<Entry> readEntry(const JSONValue& element) {
    const JSONObject* object = element.objectValue();
    if (!object) return std::nullopt;
    const JSONValue* id = object->value("id");
    const JSONValue* name = object->value("name");
    if (!id || !id->stringValue() || !name || !name->stringValue()) return std::nullopt;
    auto uuid = UUID::fromString(*id->stringValue());
    if (!uuid) return std::nullopt;
    Entry entry{*uuid, *name->stringValue(), std::nullopt, std::nullopt};
    // A null adjustment counts as absent: it is neither parsed nor kept, and the next encode
    // leaves the key out.
    if (const JSONValue* adjustment = object->value("adjustment");
        adjustment && !adjustment->isNull()) {
        entry.adjustment = PhotoAdjustment::fromJSON(*adjustment);
        if (!entry.adjustment) entry.keptAdjustment = *adjustment;
    }
    return entry;
}

}  // namespace

Index decode(std::string_view bytes) {
    Index index;
    auto parsed = JSONValue::parse(bytes);
    const JSONArray* array = parsed ? parsed->arrayValue() : nullptr;
    // Text that does not parse and valid JSON of another kind, such as an object, end the same
    // way: no elements, and a mark that makes save move the file first.
    if (!array) {
        index.setAside = true;
        return index;
    }
    for (const JSONValue& element : *array) {
        if (auto entry = readEntry(element))
            index.elements.push_back({std::move(entry), JSONValue()});
        else
            index.elements.push_back({std::nullopt, element});
    }
    return index;
}

std::string encode(const Index& index) {
    JSONArray array;
    array.reserve(index.elements.size());
    for (const Element& element : index.elements) {
        if (!element.entry) {
            array.push_back(element.stored);
            continue;
        }
        const Entry& entry = *element.entry;
        JSONObject object{{"id", entry.id.uuidString()}, {"name", entry.name}};
        if (entry.adjustment)
            object.setValue("adjustment", entry.adjustment->toJSON());
        else if (entry.keptAdjustment)
            object.setValue("adjustment", *entry.keptAdjustment);
        array.push_back(std::move(object));
    }
    return JSONValue(std::move(array)).compactSerialized();
}

Index load(const std::filesystem::path& file) {
    auto found = files::readStoreFile(file, kFileLimit);
    switch (found.found) {
        case files::StoreFile::Found::nothing:
            return {};
        case files::StoreFile::Found::bytes:
            return decode(found.bytes);
        case files::StoreFile::Found::tooLarge:
            return {.elements = {}, .setAside = true, .kept = std::nullopt};
        case files::StoreFile::Found::unreadable:
            break;
    }
    return {.elements = {}, .setAside = false, .kept = found.keptClause()};
}

Result<Unit, files::FileError> save(const std::filesystem::path& file, const Index& index) {
    // Checked before anything touches the disk, so a file that could not be read is neither moved
    // nor replaced.
    if (index.kept)
        return fail(files::FileError{"Cannot write " + file.string() + ": " + *index.kept});
    if (index.setAside) {
        std::filesystem::path aside = file;
        aside += ".unreadable";
        // An index set aside before stays: the new one takes the next free name.
        auto moved = files::moveToFreeName(file, aside);
        // ENOENT means the file has gone since it was loaded, so nothing is left to preserve and
        // the write goes ahead. Another error stops here, before the old content could be
        // overwritten.
        if (!moved && moved.error().code != ENOENT) return fail(std::move(moved.error()));
    }
    return files::writeAtomically(file, encode(index));
}

}  // namespace tarn::photo_index
