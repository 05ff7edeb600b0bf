// The photo library on real files in a temporary folder, with Qt's codecs.
#include "info/screensaver_photo_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <filesystem>
#include <functional>
#include <regex>

#include "base/files.h"
#include "info/photo_index.h"
#include "platform/linux/qt_photo_imaging.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/unreadable_at_start.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The ids have the upper-case form the library makes. seedIndex takes the first letter for both
// name and pixel fill, so the photos can be told apart.
constexpr const char* kA = "AAAAAAAA-0000-4000-8000-000000000001";
constexpr const char* kB = "BBBBBBBB-0000-4000-8000-000000000002";
constexpr const char* kC = "CCCCCCCC-0000-4000-8000-000000000003";

// Encodes in memory, so imports get real file bytes without a file on disk. The buffer writes into
// the byte array, which therefore has to be declared first.
std::vector<uint8_t> picture(const QImage& image, const char* format = "png") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return {bytes.begin(), bytes.end()};
}

// 90 by 60 has the same 3:2 shape as the library's 480 by 320 pixel files.
std::vector<uint8_t> solidPicture(QColor colour, int width = 90, int height = 60) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return picture(image);
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Calls a hook from inside the import's work, to change the library meanwhile.
class HookedImaging final : public PhotoImaging {
public:
    // Set by a test that wants to act in the middle of an import; left empty, the class just
    // forwards to the Qt codecs.
    std::function<void()> onDecode;
    QtPhotoImaging real;

    PhotoImagePtr photoThumbnail(std::span<const uint8_t> data, int limit) const override {
        // The hook is taken out before it is called, so it runs once, even if what it does to the
        // library leads to another decode. The cast is needed because the interface's method is
        // const, and it is allowed because the fixture's object is not.
        if (onDecode) std::exchange(const_cast<HookedImaging*>(this)->onDecode, nullptr)();
        return real.photoThumbnail(data, limit);
    }
    PhotoImagePtr orientedImage(const PhotoImagePtr& image, const PhotoAdjustment& a) const override {
        return real.orientedImage(image, a);
    }
    std::optional<std::vector<uint8_t>> renderRGB565(const PhotoImage& image, const PhotoAdjustment& a,
                                                     int width, int height) const override {
        return real.renderRGB565(image, a, width, height);
    }
    std::optional<std::vector<uint8_t>> jpegData(const PhotoImage& image, double quality) const override {
        return real.jpegData(image, quality);
    }
    PhotoImagePtr rgb565Image(std::span<const uint8_t> data, int width, int height) const override {
        return real.rgb565Image(data, width, height);
    }
    std::optional<RgbaBitmap> rgbaBitmap(const PhotoImage& image) const override { return real.rgbaBitmap(image); }
};

// The library works on an executor and a scheduler that run when a test tells them to, so an
// import moves on at a known point and needs no waiting.
class PhotoLibraryTest : public ::testing::Test {
protected:
    fs::path folder() const { return temp_.path() / "Tarn"; }
    fs::path index() const { return folder() / "photos.json"; }
    fs::path pixelFile(const std::string& id) const { return folder() / "photos" / (id + ".rgb565"); }
    fs::path jpegFile(const std::string& id) const { return folder() / "photos" / (id + ".jpg"); }

    void write(const fs::path& path, std::string_view bytes) {
        // The assertion leaves this helper alone on failure; the test that called it goes on.
        ASSERT_TRUE(files::writeAtomically(path, bytes));
    }
    std::string read(const fs::path& path) {
        auto bytes = files::readRegular(path, size_t{1} << 30);
        // A failed read gives a marker text, so a comparison with expected contents fails with
        // something readable.
        return bytes ? *bytes : "<missing>";
    }
    // 307200 is 480 times 320 pixels at two bytes each, the one length the library accepts for a
    // pixel file.
    std::string seedPixels(const std::string& id, char fill, size_t size = 307200) {
        write(pixelFile(id), std::string(size, fill));
        return id;
    }
    // Spelled just as the library writes a photo with default framing, without spaces or an
    // adjustment key, so tests can compare the index byte for byte.
    static std::string record(const std::string& id, const std::string& name) {
        return R"({"id":")" + id + R"(","name":")" + name + R"("})";
    }
    // Writes the index and the pixel files but no source JPEGs. It overwrites what is there, so a
    // loop can call it again to start afresh.
    void seedIndex(const std::vector<std::string>& ids) {
        std::string text = "[";
        for (const std::string& id : ids) {
            // The opening bracket already counts as one character, so a longer text means an
            // element has gone before.
            if (text.size() > 1) text += ",";
            text += record(id, "photo " + id.substr(0, 1));
            seedPixels(id, id[0]);
        }
        write(index(), text + "]");
    }
    std::vector<std::string> ids(const std::vector<SavedPhoto>& photos) {
        std::vector<std::string> out;
        for (const SavedPhoto& photo : photos) out.push_back(photo.id);
        return out;
    }
    ScreensaverPhotoService::ImportResult importAsync(std::vector<PhotoItem> items) {
        std::optional<ScreensaverPhotoService::ImportResult> result;
        library_.importPhotos(std::move(items), [&](auto r) { result.emplace(std::move(r)); });
        // The executor does the import's work and the scheduler then delivers the callback; in the
        // other order the result would still be empty. Both are drained before returning because
        // the callback writes to a local variable.
        executor_.runAll();
        scheduler_.runPending();
        EXPECT_TRUE(result);
        // Without a callback the caller gets a failure to look at, since reading the empty
        // optional would be undefined.
        return result ? std::move(*result) : fail(PhotoLibraryError{files::FileError{"none"}});
    }

    TempDir temp_;
    HookedImaging imaging_;
    ManualExecutor executor_;
    ManualScheduler scheduler_;
    // Declared last because it is built from the members above and keeps using them; members are
    // destroyed in reverse order, so it also goes first.
    ScreensaverPhotoLibrary library_{folder(), imaging_, executor_, scheduler_};
};

TEST_F(PhotoLibraryTest, FirstImportCreatesTheFolderAndAnIndexOfItsPhotos) {
    EXPECT_TRUE(library_.loadAll().empty());
    // Loading from a library that does not exist yet must leave no folder behind.
    EXPECT_FALSE(fs::exists(folder()));

    auto imported = importAsync({{"a.png", solidPicture(Qt::red)}, {"b.png", solidPicture(Qt::blue)}});
    ASSERT_TRUE(imported) << imported.error().description();
    ASSERT_EQ(imported->size(), 2u);
    const SavedPhoto& a = (*imported)[0];
    // The pattern is a random UUID in capitals: the 4 opens the third group and one of 8, 9, A or
    // B the fourth.
    EXPECT_TRUE(std::regex_match(a.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(a.displayName, "a.png");
    EXPECT_EQ(a.adjustment, PhotoAdjustment{});
    ASSERT_EQ(a.data.size(), 307200u);
    // Pure red is 0xF800 in RGB565, stored low byte first, hence 0x00 and then 0xF8.
    EXPECT_EQ(a.data[0], 0x00);
    EXPECT_EQ(a.data[1], 0xF8);
    EXPECT_EQ(read(index()), "[" + record(a.id, "a.png") + "," + record((*imported)[1].id, "b.png") + "]");
    // FF D8 opens a JPEG stream, so the source kept beside the pixels is a JPEG although the
    // import was a PNG.
    EXPECT_EQ(read(jpegFile(a.id)).substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(library_.loadAll(), *imported);
}

TEST_F(PhotoLibraryTest, ReadsEachElementOnItsOwn) {
    seedPixels(kA, 'a');
    seedPixels(kB, 'b');
    seedPixels(kC, 'c');
    // The mirrored key is missing, which makes the whole framing unreadable: B loads with the
    // defaults, not with a zoom of 2.
    const std::string badFraming = R"({"zoom":2,"centerX":0.5,"centerY":0.5,"quarterTurns":1})";
    // Three elements that give no photo: a bare string, an id that is no UUID, and a record
    // without a name. The last one carries the id of the good record that follows, and must not
    // displace it.
    const std::string unreadable = R"("junk",{"id":"not-a-uuid","name":"x"},{"id":")" + std::string(kC) + R"("})";
    write(index(), std::string("[") +
                       R"({"name":"A","extra":1,"id":")" + kA + R"(","adjustment":null},)" +
                       R"({"id":")" + kB + R"(","name":"B","adjustment":)" + badFraming + "}," + unreadable + "," +
                       R"({"id":")" + kC + R"(","name":"C","adjustment":{"zoom":2,"centerX":0,"centerY":1,"quarterTurns":5,"mirrored":true}}])");

    const auto photos = library_.loadAll();
    ASSERT_EQ(ids(photos), (std::vector<std::string>{kA, kB, kC}));
    EXPECT_EQ(photos[0].displayName, "A");
    EXPECT_EQ(photos[0].adjustment, PhotoAdjustment{});
    EXPECT_EQ(photos[1].adjustment, PhotoAdjustment{});
    // Five quarter turns come back as 5; the value is not reduced to 1 on reading.
    EXPECT_EQ(photos[2].adjustment, (PhotoAdjustment{2, 0, 1, 5, true}));

    // A rewrite keeps the unreadable elements as they were, and the framing that
    // could not be read until the photo is framed anew.
    ASSERT_TRUE(library_.reorder({kC, kA}));
    const std::string c = R"({"id":")" + std::string(kC) +
                          R"(","name":"C","adjustment":{"zoom":2,"centerX":0,"centerY":1,"quarterTurns":5,"mirrored":true}})";
    const std::string b = R"({"id":")" + std::string(kB) + R"(","name":"B","adjustment":)" + badFraming + "}";
    // C and A were named and come first, B follows, and the unreadable elements stay behind it. A
    // has lost its unknown key and its null adjustment, while B still has the framing text that
    // could not be read.
    EXPECT_EQ(read(index()), "[" + c + "," + record(kA, "A") + "," + b + "," + unreadable + "]");

    // The photo passed in is B as it was loaded before the reorder, so the library has to find its
    // record by id and not by position.
    auto framed = library_.applyAdjustment({.zoom = 3}, photos[1]);
    ASSERT_TRUE(framed) << framed.error().description();
    EXPECT_NE(read(index()).find(R"("name":"B","adjustment":{"zoom":3,"centerX":0.5,"centerY":0.5,"quarterTurns":0,"mirrored":false}})"),
              std::string::npos) << read(index());
    // B is now third, after C and A.
    EXPECT_EQ(library_.loadAll()[2].adjustment, (PhotoAdjustment{.zoom = 3}));
}

TEST_F(PhotoLibraryTest, SkipsPixelFilesOfAnyOtherLengthAndKeepsTheirRecords) {
    seedIndex({kA, kB, kC});
    // One byte short and one byte over, so a check for a minimum length alone would not pass.
    seedPixels(kA, 'a', 307199);
    seedPixels(kC, 'c', 307201);
    const std::string before = read(index());
    EXPECT_EQ(ids(library_.loadAll()), (std::vector<std::string>{kB}));
    // The records of the skipped photos stay in the index, so loading must not rewrite it without
    // them.
    EXPECT_EQ(read(index()), before);
}

TEST_F(PhotoLibraryTest, MovesTheLegacyPictureToTheFrontOfTheLibrary) {
    struct Case { std::optional<std::string> nameFile; std::string name; };
    // No name file gives the fallback, a trailing newline is kept as part of the name, and FF FE
    // is not valid UTF-8, so it falls back too.
    const Case cases[] = {{std::nullopt, "Photo"}, {"Living room\n", "Living room\n"}, {"\xFF\xFE", "Photo"}};
    for (const Case& c : cases) {
        TempDir temp;
        // Migration changes the folder, so each case has one of its own. The photo already in the
        // index shows that the migrated one goes in front of it.
        ScreensaverPhotoLibrary library(temp.path(), imaging_, executor_, scheduler_);
        const std::string legacy(307200, 'L');
        write(temp.path() / "screensaver.rgb565", legacy);
        if (c.nameFile) write(temp.path() / "screensaver-name.txt", *c.nameFile);
        write(temp.path() / "photos.json", "[" + record(kA, "A") + "]");
        write(temp.path() / "photos" / (std::string(kA) + ".rgb565"), std::string(307200, 'a'));

        const auto photos = library.loadAll();
        ASSERT_EQ(photos.size(), 2u) << c.name;
        EXPECT_EQ(photos[0].displayName, c.name);
        EXPECT_EQ(photos[0].data, bytesOf(legacy));
        EXPECT_EQ(photos[1].id, kA);
        EXPECT_FALSE(fs::exists(temp.path() / "screensaver.rgb565"));
        EXPECT_FALSE(fs::exists(temp.path() / "screensaver-name.txt"));
        // The legacy files are gone by now, so equal results on a second load mean that the
        // migrated photo was stored in the library itself.
        EXPECT_EQ(library.loadAll(), photos);
    }
}

// What the library reads for itself is a plain file of a bounded size: a FIFO
// is not waited on, a device is not read without end.
TEST_F(PhotoLibraryTest, ReadsOnlyPlainFilesOfABoundedSize) {
    auto fifo = [](const fs::path& path) {
        // mkfifo does not make parent folders, and the pixel file case needs the photos folder.
        fs::create_directories(path.parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    };
    const std::string a(kA), b(kB);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> arrange;
        // How many photos loadAll must still return with that file in the way.
        size_t photos;
    };
    const Case cases[] = {
        {"photos.json a FIFO", [&](const fs::path& d) { fifo(d / "photos.json"); }, 0},
        {"photos.json a link to /dev/zero",
         [&](const fs::path& d) { fs::create_symlink("/dev/zero", d / "photos.json"); }, 0},
        {"photos.json over its limit",
         [&](const fs::path& d) {
             write(d / "photos.json", "[" + record(kA, "A") + "]");
             write(d / "photos" / (a + ".rgb565"), std::string(307200, 'a'));
             // Growing the file pads it with zero bytes to one past the limit. The photo's pixel
             // file is in place, so it is the index that keeps the photo from loading.
             fs::resize_file(d / "photos.json", photo_index::kFileLimit + 1);
         },
         0},
        {"a pixel file a FIFO",
         [&](const fs::path& d) {
             write(d / "photos.json", "[" + record(kA, "A") + "," + record(kB, "B") + "]");
             fifo(d / "photos" / (a + ".rgb565"));
             // B is intact, so one bad pixel file must cost its own photo and not the rest of the
             // list.
             write(d / "photos" / (b + ".rgb565"), std::string(307200, 'b'));
         },
         1},
        {"the legacy picture a FIFO", [&](const fs::path& d) { fifo(d / "screensaver.rgb565"); },
         0},
        {"the legacy name a FIFO",
         [&](const fs::path& d) {
             write(d / "screensaver.rgb565", std::string(307200, 'L'));
             // The picture is good, so it still migrates, under the same fallback name as when
             // there is no name file.
             fifo(d / "screensaver-name.txt");
         },
         1},
    };
    for (const Case& c : cases) {
        TempDir temp;
        c.arrange(temp.path());
        ScreensaverPhotoLibrary library(temp.path(), imaging_, executor_, scheduler_);
        const auto photos = library.loadAll();
        EXPECT_EQ(photos.size(), c.photos) << c.what;
        // Where a photo is left, it is either B from the index or the migrated legacy picture, and
        // the latter must have the fallback name.
        if (!photos.empty() && photos[0].displayName != "B") {
            EXPECT_EQ(photos[0].displayName, "Photo") << c.what;
        }
    }
}

TEST_F(PhotoLibraryTest, LeavesALegacyFileOfTheWrongLengthAlone) {
    write(folder() / "screensaver.rgb565", std::string(1000, 'L'));
    EXPECT_TRUE(library_.loadAll().empty());
    // The second load shows that the first one did not take the file away or record it as a photo.
    EXPECT_TRUE(library_.loadAll().empty());
    EXPECT_EQ(read(folder() / "screensaver.rgb565").size(), 1000u);
    EXPECT_FALSE(fs::exists(index()));
}

TEST_F(PhotoLibraryTest, StoresTheReadableItemsAndNamesTheOthers) {
    // The text decodes to no image and the third item brings no bytes at all; both count as
    // unreadable.
    auto result = importAsync({{"a.png", solidPicture(Qt::green)},
                               {"b.txt", bytesOf("plain text")},
                               {"c.heic", std::nullopt}});
    // The call as a whole fails although a.png is stored: the error tells which items were left
    // out, not that nothing was imported.
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().importError());
    EXPECT_EQ(result.error().importError()->unreadable, (std::vector<std::string>{"b.txt", "c.heic"}));
    EXPECT_EQ(result.error().description(), "Could not read b.txt, c.heic");
    const auto photos = library_.loadAll();
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].displayName, "a.png");
    // Two files are the pixels and the JPEG of a.png; the unreadable items leave nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "photos"), fs::directory_iterator()), 2);
}

TEST_F(PhotoLibraryTest, EmptyImportRewritesTheIndex) {
    seedIndex({kA});
    // The extra spaces and the newline make a rewrite visible, since the library writes its index
    // without them.
    write(index(), "[ " + record(kA, "A") + " ]\n");
    auto result = library_.importNow({});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(read(index()), "[" + record(kA, "A") + "]");
}

TEST_F(PhotoLibraryTest, ReorderPutsTheNamedPhotosFirst) {
    struct Case { std::vector<std::string> wanted; std::vector<std::string> order; };
    // Unknown ids are passed over without an error, and photos that are not named keep their order
    // behind the named ones. So C, an unknown id and A give C, A, B.
    const Case cases[] = {
        {{kB, kA}, {kB, kA, kC}},
        {{"DDDDDDDD-0000-4000-8000-000000000004"}, {kA, kB, kC}},
        {{kC, "DDDDDDDD-0000-4000-8000-000000000004", kA}, {kC, kA, kB}},
        {{}, {kA, kB, kC}},
    };
    for (const Case& c : cases) {
        // Seeded anew for each case, because the reorder before it changed the stored order.
        seedIndex({kA, kB, kC});
        ASSERT_TRUE(library_.reorder(c.wanted));
        EXPECT_EQ(ids(library_.loadAll()), c.order);
    }
}

TEST_F(PhotoLibraryTest, RemoveDeletesWhatFilesThereAre) {
    seedIndex({kA, kB});
    write(jpegFile(kB), "jpeg");
    ASSERT_TRUE(library_.remove(kA));  // its JPEG is already gone
    EXPECT_FALSE(fs::exists(pixelFile(kA)));
    EXPECT_EQ(read(index()), "[" + record(kB, "photo B") + "]");
    ASSERT_TRUE(library_.remove(kB));
    EXPECT_FALSE(fs::exists(pixelFile(kB)));
    EXPECT_FALSE(fs::exists(jpegFile(kB)));
    EXPECT_EQ(read(index()), "[]");

    // Only an id names files.
    write(folder() / "keep.rgb565", "x");
    // Put into the pixel file's path, this id would give photos/../keep.rgb565, which is the file
    // just written. The call still reports success, as there is no such photo to remove.
    ASSERT_TRUE(library_.remove("../keep"));
    EXPECT_TRUE(fs::exists(folder() / "keep.rgb565"));
}

TEST_F(PhotoLibraryTest, ReframingAMigratedPhotoFirstKeepsItsPixelsAsTheSource) {
    // Both bytes of a pixel are alike, so the value is the same in either byte order.
    write(folder() / "screensaver.rgb565", std::string(307200, '\x1F'));  // 0x1F1F
    const SavedPhoto migrated = library_.loadAll().at(0);
    // The legacy picture came without a source file, so the first reframing has to make one from
    // the pixels.
    ASSERT_FALSE(fs::exists(jpegFile(migrated.id)));

    auto framed = library_.applyAdjustment({.zoom = 2}, migrated);
    ASSERT_TRUE(framed) << framed.error().description();
    const std::string source = read(jpegFile(migrated.id));
    // The limit of 2048 lies above both sides, so the size that comes back is the true size of the
    // JPEG.
    auto decoded = imaging_.photoThumbnail(bytesOf(source), 2048);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 480);
    EXPECT_EQ(decoded->height(), 320);
    EXPECT_EQ(framed->id, migrated.id);
    EXPECT_EQ(framed->adjustment, PhotoAdjustment{.zoom = 2});
    // The photo returned must match the pixel file on disk, or the caller would show something
    // other than the next load does.
    EXPECT_EQ(bytesOf(read(pixelFile(migrated.id))), framed->data);

    ASSERT_TRUE(library_.applyAdjustment({.quarterTurns = 2}, *framed));
    // The source must be the same bytes after a second framing. Encoding it again would lose a
    // little quality with every change.
    EXPECT_EQ(read(jpegFile(migrated.id)), source);
    // A new adjustment replaces the old one whole: the zoom of 2 is gone, not combined with the
    // turns.
    EXPECT_EQ(library_.loadAll().at(0).adjustment, PhotoAdjustment{.quarterTurns = 2});
}

TEST_F(PhotoLibraryTest, SetsAnIndexThatIsNoArrayAsideBeforeWritingANewOne) {
    // This is valid JSON but not a list, so the file can be read and still holds no photos.
    write(index(), R"({"not":"a list"})");
    EXPECT_TRUE(library_.loadAll().empty());
    auto result = library_.importNow({{"a.png", solidPicture(Qt::red)}});
    ASSERT_TRUE(result);
    EXPECT_EQ(read(folder() / "photos.json.unreadable"), R"({"not":"a list"})");
    EXPECT_EQ(read(index()), "[" + record(result->at(0).id, "a.png") + "]");

    // A second bad index goes beside the first, which stays as it was.
    write(index(), R"({"not":"a list either"})");
    EXPECT_TRUE(library_.loadAll().empty());
    ASSERT_TRUE(library_.importNow({{"b.png", solidPicture(Qt::blue)}}));
    EXPECT_EQ(read(folder() / "photos.json.unreadable"), R"({"not":"a list"})");
    // The number is added because the first name is taken; moving the file there would overwrite
    // the earlier copy.
    EXPECT_EQ(read(folder() / "photos.json.unreadable-2"), R"({"not":"a list either"})");
}

// Unlike an index that is no list, one that cannot be read may still be the
// user's: it stays where it is and no import writes over it.
TEST_F(PhotoLibraryTest, LeavesAnIndexThatCannotBeReadAsItIs) {
    seedIndex({kA});
    const std::string stored = read(index());
    struct Case {
        const char* name;
        // The two belong together: hide puts something unreadable in the index's place and lift
        // brings the stored index back for the checks and for the next case.
        std::function<void()> hide, lift;
        std::string reason;
    };
    // Kept as a local value because the lambdas below capture it by reference and run later in the
    // loop.
    const UnreadableAtStart loop = unreadableAtStart().front();
    const Case cases[] = {
        {"a FIFO in its place",
         [&] {
             fs::rename(index(), folder() / "kept.json");
             ASSERT_EQ(::mkfifo(index().c_str(), 0600), 0);
         },
         [&] {
             fs::remove(index());
             fs::rename(folder() / "kept.json", index());
         },
         "it is not a regular file"},
        {loop.name, [&] { loop.hide(index()); }, [&] { loop.lift(index()); }, loop.reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        EXPECT_TRUE(library_.loadAll().empty());
        auto result = library_.importNow({{"b.png", solidPicture(Qt::blue)}});
        // Importing over an index that cannot be read would lose its photos, so the import has to
        // fail as a whole, with the reason in its message.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().description(), "Cannot write " + index().string() +
                                                    ": it could not be read (" + c.reason +
                                                    ") and is left as it is");
        // symlink_status does not follow links, so a link set aside under this name would count as
        // well, even one that leads nowhere.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "photos.json.unreadable")));
        c.lift();
        // Compared as bytes, so even a rewrite that kept the same photos would show.
        EXPECT_EQ(read(index()), stored);
        EXPECT_EQ(ids(library_.loadAll()), std::vector<std::string>{kA});
    }
}

TEST_F(PhotoLibraryTest, KeepsChangesMadeWhileAnImportRuns) {
    seedIndex({kA, kB, kC});
    const auto before = library_.loadAll();
    // Runs at the import's first decode, when its work has begun and its photo is not yet in the
    // index. before[1] is B.
    imaging_.onDecode = [&] {
        ASSERT_TRUE(library_.remove(kA));
        ASSERT_TRUE(library_.reorder({kC, kB}));
        ASSERT_TRUE(library_.applyAdjustment({.zoom = 2}, before[1]));
    };
    auto result = importAsync({{"new.png", solidPicture(Qt::white)}});
    ASSERT_TRUE(result);
    const auto photos = library_.loadAll();
    // The new photo joins the index as it stands at the end of the import. Writing back a list
    // read at the start would bring A back and undo the new order and B's framing.
    EXPECT_EQ(ids(photos), (std::vector<std::string>{kC, kB, result->at(0).id}));
    EXPECT_EQ(photos[1].adjustment, PhotoAdjustment{.zoom = 2});
}

TEST_F(PhotoLibraryTest, AFailedImportTakesItsFilesAway) {
    seedIndex({kA});
    const std::string before = read(index());
    // Noise does not compress: its source JPEG outgrows the limit below.
    QImage noise(1500, 1000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, QRandomGenerator::global()->generate());
    // The small picture comes first, so an item that fits is already done when the second one
    // fails, and its files have to go too.
    std::vector<PhotoItem> items{{"small.png", solidPicture(Qt::red)}, {"noise.png", picture(noise)}};
    // Declared outside the limited scope, with a success in it, so the failure checked below can
    // only come from the import.
    ScreensaverPhotoService::ImportResult result = std::vector<SavedPhoto>{};
    {
        // 400000 bytes leave room for the 307200 of a pixel file, so it is the noise picture's
        // JPEG that fails. The scope ends before the checks, to hold the limit to the import.
        FileSizeLimit limit(400000);
        result = library_.importNow(items);
    }
    ASSERT_FALSE(result);
    // Both pictures could be read; the failure is one of writing, so it must not name unreadable
    // items.
    EXPECT_FALSE(result.error().importError());
    EXPECT_NE(result.error().description().find("File too large"), std::string::npos)
        << result.error().description();
    EXPECT_EQ(read(index()), before);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder() / "photos")) left.push_back(entry.path().filename());
    // Just the seeded pixel file is left: seedIndex writes no JPEG, and the import's own files are
    // gone.
    EXPECT_EQ(left, (std::vector<fs::path>{std::string(kA) + ".rgb565"}));
}

}  // namespace
}  // namespace tarn
