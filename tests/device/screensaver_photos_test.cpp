// The Screensaver pane's photo operations on a real library in a temporary
// folder, with Qt's codecs, and the panel kept in step on the emulated device.
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "base/log.h"
#include "info/screensaver_photo_library.h"
#include "platform/linux/qt_photo_imaging.h"
#include "screensaver_fixture.h"
#include "support/solid_png.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using S = DeviceScreen;

// Runs the manager on a real photo library instead of the fake service. ids() reads the manager's
// library and names() the state kept for the pane, so tests that check both show that the two stay
// in the same order.
class ScreensaverPhotosTest : public ScreensaverLinkTest {
protected:
    void SetUp() override {
        // The fixture keeps ownership of both objects. They have to be set before link() so that
        // the manager is built on them.
        services.realPhotoService = &library;
        services.photoImaging = &imaging;
        previousSink_ = setLogSink([this](LogLevel, std::string_view category, std::string_view m) {
            if (category == "photos") photoLines.emplace_back(m);
        });
    }
    // The sink installed in SetUp captures this, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { setLogSink(previousSink_); }

    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = services.dataDir.path() / "in" / name;
        EXPECT_TRUE(files::writeAtomically(path, bytes));
        return path;
    }
    // Imports the files as the pane does and runs the work to its end.
    void import(std::vector<fs::path> files) {
        // The manager hands over a done callback, which importPhotoFiles() takes along to report
        // the end of the import.
        m().beginPhotoImport([this, files](DeviceManager::PhotoImportDone done) {
            m().importPhotoFiles(files, library, std::move(done));
        });
        // An import passes between the executor and the scheduler. Each round runs what is waiting
        // on one and then on the other, so work that one hands to the other is picked up without
        // real threads or waiting.
        for (int i = 0; i < 4; ++i) {
            services.executor.runAll();
            services.scheduler.runPending();
        }
        settle();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const SavedPhoto& photo : manager_->photoLibrary()) out.push_back(photo.id);
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& photo : manager_->screensaver().photos) out.push_back(photo.name);
        return out;
    }

    QtPhotoImaging imaging;
    // The library is given the imaging object, so imaging has to be declared first. Its folder is
    // separate from "in", where file() puts the pictures to import.
    ScreensaverPhotoLibrary library{services.dataDir.path() / "Tarn", imaging, services.executor,
                                    services.scheduler};
    std::vector<std::string> photoLines;

private:
    LogSink previousSink_;
};

TEST_F(ScreensaverPhotosTest, AFirstImportReplacesTheIdlePageAndLaterOnesJoinTheRotation) {
    link();
    m().startScreensaver();
    ASSERT_TRUE(showsIdlePage());
    import({file("red.png", solidPng(Qt::red)), file("blue.png", solidPng(Qt::blue))});
    EXPECT_EQ(names(), (std::vector<std::string>{"red.png", "blue.png"}));
    EXPECT_FALSE(m().screensaver().photoError);
    EXPECT_EQ(photoLines,
              std::vector<std::string>{"Photo import finished: 2 in library, error: none"});
    EXPECT_TRUE(showsPhotoPage());
    // Two photos came in but one upload follows: the first is shown, and the second waits for its
    // turn.
    EXPECT_EQ(photoUploads(), 1u);
    EXPECT_EQ(m().photoLibrary()[m().screensaverControl().fields().photoIndex].displayName,
              "red.png");

    const size_t before = device->received().size();
    import({file("green.png", solidPng(Qt::green))});
    EXPECT_EQ(names(), (std::vector<std::string>{"red.png", "blue.png", "green.png"}));
    // Not even a page patch may be sent, since the photo on the panel is still the same. Pings
    // would count here too, but the test does not advance the clock.
    EXPECT_EQ(device->received().size(), before);
    EXPECT_EQ(library.loadAll(), m().photoLibrary());
}

TEST_F(ScreensaverPhotosTest, ItemsThatCannotBeReadAreNamedAndTheRestImported) {
    link();
    const fs::path big = file("big.png", "");
    // One byte over the limit is enough to be refused.
    fs::resize_file(big, DeviceScreensaver::kPhotoFileLimit + 1);  // sparse: nothing is written
    import({file("cat.png", solidPng(Qt::gray)), file("notes.txt", "not a picture"), big,
            services.dataDir.path() / "in" / "gone.png"});
    EXPECT_EQ(names(), std::vector<std::string>{"cat.png"});
    // A file that is no picture, one that is too large and one that does not exist share a single
    // message, named in the order they were passed in.
    const std::string error = "Could not read notes.txt, big.png, gone.png";
    EXPECT_EQ(m().screensaver().photoError, error);
    EXPECT_EQ(photoLines,
              std::vector<std::string>{"Photo import finished: 1 in library, error: " + error});
    // The next import starts with no error.
    import({file("dog.png", solidPng(Qt::white))});
    EXPECT_FALSE(m().screensaver().photoError);
}

TEST_F(ScreensaverPhotosTest, MovesKeepTheShownPhotoOnThePanel) {
    link();
    import({file("a.png", solidPng(Qt::red)), file("b.png", solidPng(Qt::green)),
            file("c.png", solidPng(Qt::blue))});
    const auto [a, b, c] = std::tuple{ids()[0], ids()[1], ids()[2]};
    m().startScreensaver();
    // Setting the index directly makes b the shown photo for the manager without sending it. That
    // is enough here, because the test checks the index and that no frame follows.
    m().screensaverControl().fields().photoIndex = 1;  // b
    settle();
    const size_t before = device->received().size();

    // The first photo cannot go up, the last cannot go down and an unknown id matches nothing, so
    // these three calls leave the order alone.
    m().movePhoto(a, -1);
    m().movePhoto(c, +1);
    m().movePhoto("unknown", +1);
    EXPECT_EQ(ids(), (std::vector<std::string>{a, b, c}));
    m().movePhoto(b, +1);
    EXPECT_EQ(ids(), (std::vector<std::string>{a, c, b}));
    // The index follows the photo, not the place: b went from 1 to 2, and so did the index. Left
    // at 1, it would point to c.
    EXPECT_EQ(m().screensaverControl().fields().photoIndex, 2u);
    m().movePhoto(b, -1);
    m().movePhoto(b, -1);
    EXPECT_EQ(ids(), (std::vector<std::string>{b, a, c}));
    EXPECT_EQ(m().screensaverControl().fields().photoIndex, 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
    // The target counts places in the list before the move. From b, a, c the photos at 0 and 2
    // come out, leaving a; one of them stood before place 2, so both go in at 2 - 1 = 1, giving a,
    // b, c.
    m().movePhotos({0, 2}, 2);  // b and c before a's old place
    EXPECT_EQ(ids(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(library.loadAll(), m().photoLibrary());
    settle();
    EXPECT_EQ(device->received().size(), before);
}

TEST_F(ScreensaverPhotosTest, RemovingTheLastPhotoShowsTheIdlePage) {
    link();
    import({file("a.png", solidPng(Qt::red))});
    m().startScreensaver();
    ASSERT_TRUE(showsPhotoPage());
    const std::string a = ids()[0];
    // Asking for the preview before the removal makes sure there is one to forget; the last check
    // finds that it went with the photo.
    ASSERT_TRUE(m().photoPreview(a));
    m().removePhotos(a);
    EXPECT_TRUE(m().photoLibrary().empty());
    EXPECT_TRUE(m().screensaver().photos.empty());
    EXPECT_EQ(m().screensaverControl().fields().photoIndex, 0u);
    EXPECT_TRUE(showsIdlePage());
    EXPECT_TRUE(library.loadAll().empty());
    EXPECT_FALSE(m().photoPreview(a));
}

TEST_F(ScreensaverPhotosTest, ANewFramingOfTheShownPhotoIsSentAndMeasuredAgain) {
    link();
    import({file("a.png", solidPng(Qt::red)), file("b.png", solidPng(Qt::blue))});
    const std::string a = ids()[0];
    m().setScreensaverStyle(ScreensaverStyle::quietCorner);
    m().startScreensaver();
    const auto preview = m().photoPreview(a);
    ASSERT_TRUE(preview);
    EXPECT_EQ(m().photoPreview(a), preview);  // made once
    EXPECT_EQ(preview->width, 480);
    EXPECT_EQ(preview->pixels.size(), 480u * 320 * 4);
    // Full red in RGB565 is 31 of 31. Shifted up to eight bits it is 31 * 8 = 248 = 0xF8, followed
    // by green 0, blue 0 and an opaque alpha.
    EXPECT_EQ(std::vector<uint8_t>(preview->pixels.begin(), preview->pixels.begin() + 4),
              (std::vector<uint8_t>{0xF8, 0, 0, 0xFF}));  // red, low bits zero
    const size_t uploads = photoUploads();

    // The default framing equals the stored one, so nothing is sent and the preview stays.
    m().savePhotoAdjustment(PhotoAdjustment{}, a);
    EXPECT_EQ(photoUploads(), uploads);
    EXPECT_EQ(m().photoPreview(a), preview);

    // Planting a corner that measuring would not choose makes a new measurement visible: if the
    // remembered corner survived the new framing, topLeft would still be there.
    m().screensaverControl().fields().photoCorner->corner =
        ScreensaverCorner::topLeft;  // what a measure would not give
    const PhotoAdjustment framed{.zoom = 2, .quarterTurns = 1};
    m().savePhotoAdjustment(framed, a);
    EXPECT_EQ(m().photoLibrary()[0].adjustment, framed);
    EXPECT_EQ(photoUploads(), uploads + 1);
    EXPECT_NE(m().screensaverControl().fields().photoCorner->corner, ScreensaverCorner::topLeft);
    EXPECT_NE(m().photoPreview(a), preview);
    EXPECT_FALSE(m().screensaver().photoError);

    // Another photo's framing is stored but not sent.
    m().savePhotoAdjustment(framed, ids()[1]);
    EXPECT_EQ(photoUploads(), uploads + 1);
    EXPECT_EQ(library.loadAll(), m().photoLibrary());
}

TEST_F(ScreensaverPhotosTest, AMigratedPhotoIsCroppedFromItsPixelsUntilReframed) {
    // The file has to exist before link(), because the manager takes in its photos when it starts.
    // 307200 bytes are exactly one picture of 480 by 320 at two bytes a pixel.
    ASSERT_TRUE(files::writeAtomically(library.directory() / "screensaver.rgb565",
                                       std::string(307200, '\x1F')));
    link();
    ASSERT_EQ(m().photoLibrary().size(), 1u);
    const std::string id = ids()[0];
    auto source = m().photoForCropping(id);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->isSourcePicture);
    EXPECT_EQ(std::pair(source->image.width, source->image.height), std::pair(480, 320));
    EXPECT_EQ(source->adjustment, PhotoAdjustment{});

    const PhotoAdjustment framed{.zoom = 1.5};
    m().savePhotoAdjustment(framed, id);
    source = m().photoForCropping(id);
    ASSERT_TRUE(source);
    // Once a framing has been saved, cropping starts from a source picture and the saved framing
    // comes back with it, so a later crop continues from there.
    EXPECT_TRUE(source->isSourcePicture);
    EXPECT_EQ(source->adjustment, framed);
    EXPECT_FALSE(m().photoForCropping("unknown"));
}

// The index rules of a removal, over the photos A, B, C, D.
TEST_F(DeviceManagerTest, RemovingAPhotoKeepsOrSendsTheShownOne) {
    struct Case {
        size_t shown;
        const char* removed;
        size_t index;
        bool sent;
    };
    // With C shown at 2, removing A moves C to 1 and sends nothing, as the photo is the same.
    // Removing C leaves the index at 2, where D now stands, so D is sent.
    const Case cases[] = {
        {2, "C", 2, true},  {2, "B", 1, true},  {2, "A", 1, false},
        {2, "D", 2, false}, {3, "D", 2, false}, {2, "X", 2, false},
    };
    for (const Case& c : cases) {
        services.photoService.photos.clear();
        for (const char* id : {"A", "B", "C", "D"})
            services.photoService.photos.push_back({id, std::vector<uint8_t>(307200), id, {}});
        // Each case needs a new manager, since the old one holds the photos left by the previous
        // removal.
        manager_.reset();
        connect();
        // Setting the field directly skips the normal start, which would itself show a photo and
        // so stamp the time that is checked below.
        manager().navigator().fields().activeScreen = S::screensaver();
        DeviceScreensaver::Fields& saver = manager().screensaverControl().fields();
        saver.photoIndex = c.shown;
        manager().removePhotos(c.removed);
        const std::string label = std::string(c.removed) + " of " + std::to_string(c.shown);
        EXPECT_EQ(saver.photoIndex, c.index) << label;
        // Sending a photo stamps photoShownSince with the current time. The clock stands still
        // during a case, so equality tells that the removal sent one.
        EXPECT_EQ(saver.photoShownSince == services.scheduler.wallNow(), c.sent) << label;
        EXPECT_EQ(manager().screensaver().photos.size(), std::string(c.removed) == "X" ? 4u : 3u)
            << label;
    }
}

}  // namespace
}  // namespace tarn
