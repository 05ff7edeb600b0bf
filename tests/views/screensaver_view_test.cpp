// The Screensaver pane offscreen over a real photo library in a temporary
// folder, its picker's items loaded when the test runs the background work.
#include "views/screensaver_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <fstream>

#include "base/files.h"
#include "base/log.h"
#include "info/screensaver_photo_library.h"
#include "platform/linux/file_dialog_photo_picker.h"
#include "platform/linux/qt_photo_imaging.h"
#include "platform/linux/qt_text.h"
#include "support/accessibility_checks.h"
#include "support/open_context_menu.h"
#include "support/pane_fixture.h"
#include "support/solid_png.h"
#include "views/pane_kit.h"
#include "views/photo_crop_editor.h"
#include "views/screensaver_photo_row.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Solid-colour PNG as the byte vector a PhotoItem carries, so tests can import a picture without
// writing a file first.
std::vector<uint8_t> screensaverPngBytes(QColor colour) {
    const std::string png = solidPng(colour);
    // String iterators do not convert to bytes, so the braces pick the vector's range constructor
    // and copy the PNG byte by byte, with its length taken from the string and not from a
    // terminator.
    return {png.begin(), png.end()};
}

// Answers each pick with `answer`; files are read by the real picker's items.
class ScriptedPhotoPicker : public PhotoPicker {
public:
    // Keeps a reference, so the real picker must outlive this one; the fixture declares `files`
    // before `picker` for that.
    explicit ScriptedPhotoPicker(PhotoPicker& files) : files_(files) {}
    PickedPhotos pick() override {
        ++picks;
        // Hands the answer out once and leaves it empty, so a later pick() with no new answer
        // counts as a cancelled chooser.
        return std::exchange(answer, {});
    }
    std::shared_ptr<PickedPhoto> fileItem(const std::string& path) override {
        return files_.fileItem(path);
    }
    PickedPhotos answer;
    int picks = 0;

private:
    PhotoPicker& files_;
};

class ScreensaverViewTest : public ::testing::Test {
protected:
    // Order matters here: the application exists before the widgets, and the real library and
    // imaging are set on `services` before make() builds what the manager takes. The log sink goes
    // in last, once the manager and the view stand.
    ScreensaverViewTest() {
        paneApplication();
        services.realPhotoService = &library;
        services.photoImaging = &imaging;
        manager = std::make_unique<DeviceManager>(services.make(), false);
        files = std::make_unique<FileDialogPhotoPicker>(&services.executor, services.scheduler);
        picker = std::make_unique<ScriptedPhotoPicker>(*files);
        // The last argument stands in for the file panel: it counts how often it is opened and
        // returns `chosen`, where nullopt means the panel was cancelled.
        view = std::make_unique<ScreensaverView>(manager->screensaverControl(),
                                                 manager->photoService(), manager->scheduler(),
                                                 *picker, [this] {
                                                     ++panels;
                                                     return chosen;
                                                 });
        view->resize(600, 700);
        view->show();
        // The sink captures `this`, so the one it replaces is kept and put back before the
        // fixture's members go. Lines of other categories are dropped.
        previousSink_ = setLogSink([this](LogLevel, std::string_view category, std::string_view m) {
            if (category == "photos") photoLines.emplace_back(m);
        });
        // 2025-03-07 09:12:30 in the fixture's zone, Los Angeles.
        services.scheduler.shiftWallClock(
            std::chrono::seconds(1'741'367'550) -
            services.scheduler.wallNow().time_since_epoch());
    }
    // Members are destroyed in reverse order, which would take `photoLines` away before `view`.
    // Resetting the view by hand first lets it log while the vector still exists, and restoring
    // the sink then keeps the remaining members' teardown from writing into it.
    ~ScreensaverViewTest() override {
        view.reset();
        setLogSink(previousSink_);
    }

    // Runs queued work until an import has passed through. A background job can post to the
    // scheduler, which can post Qt events, which can queue more jobs, so one pass is not enough.
    // The six rounds are a fixed bound, not a wait for idleness: a longer chain would need more.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            services.executor.runAll();
            services.scheduler.runPending();
            QCoreApplication::processEvents();
        }
    }
    // Writes a source file in "in", beside the library's own "Tarn" folder, so that inputs never
    // mix with the stored photos.
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = services.dataDir.path() / "in" / name;
        EXPECT_TRUE(files::writeAtomically(path, bytes));
        return path;
    }
    // Adds photos as an import under these names would.
    void addPhotos(const std::vector<std::string>& names) {
        std::vector<PhotoItem> items;
        for (const std::string& name : names) items.push_back({name, screensaverPngBytes(Qt::red)});
        // Goes through the manager's own import path: beginPhotoImport supplies the completion
        // callback and importPickedPhotos takes it over. `items` is captured by copy so that it
        // does not depend on this function's frame.
        manager->beginPhotoImport([this, items](DeviceManager::PhotoImportDone done) {
            manager->importPickedPhotos(items, library, std::move(done));
        });
        settle();
        // Drops the log lines of the setup import, so a test that calls this sees just the lines
        // its own actions cause.
        photoLines.clear();
    }
    // Names in the manager's order, read from its state and not from the rows, so tests can
    // compare the two.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& photo : manager->screensaver().photos) out.push_back(photo.name);
        return out;
    }
    // One line per finished import, so the size of the result tells whether several photos went in
    // together or one by one.
    std::vector<std::string> importLines() const {
        std::vector<std::string> out;
        for (const std::string& line : photoLines)
            if (line.starts_with("Photo import finished")) out.push_back(line);
        return out;
    }
    // Enabled states in menu order without separators. The indexes therefore differ from those of
    // actions(): Remove is the third value here but actions()[3] in the menu.
    static std::vector<bool> enabledActions(ScreensaverPhotoRow& row) {
        const std::unique_ptr<QMenu> menu = row.makeMenu();
        std::vector<bool> out;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) out.push_back(action->isEnabled());
        return out;
    }
    // isVisibleTo() asks whether the widget would show if the view did, so the answer depends on
    // hidden flags below the view and not on the state of the window itself.
    bool shown(const QWidget& widget) const { return widget.isVisibleTo(view.get()); }

    FakeDeviceServices services;
    QtPhotoImaging imaging;
    // Its initialiser uses `services` and `imaging`, so both must stay declared above it; they are
    // then also destroyed after it.
    ScreensaverPhotoLibrary library{services.dataDir.path() / "Tarn", imaging, services.executor,
                                    services.scheduler};
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<FileDialogPhotoPicker> files;
    std::unique_ptr<ScriptedPhotoPicker> picker;
    // nullopt is a cancelled panel; a list is a confirmed one.
    std::optional<std::vector<fs::path>> chosen;
    int panels = 0;
    std::unique_ptr<ScreensaverView> view;
    std::vector<std::string> photoLines;

private:
    LogSink previousSink_;
};

// Walks from no photos to one and then two. The clock row appears with the first photo, while the
// change interval has no meaning until there are two to alternate between.
TEST_F(ScreensaverViewTest, RowsAndPickersFollowThePhotos) {
    EXPECT_TRUE(shown(view->emptyText()));
    EXPECT_EQ(view->emptyText().text(), "No photos. The screensaver shows the clock.");
    EXPECT_TRUE(shown(view->fromPhotosButton()));
    // It opens the Pictures folder: there is no Photos library here.
    EXPECT_EQ(view->fromPhotosButton().text(), "From Pictures…");
    EXPECT_TRUE(shown(view->fromFilesButton()));
    EXPECT_FALSE(shown(view->changeEveryRow()));
    EXPECT_FALSE(shown(view->clockRow()));

    addPhotos({"a.png"});
    EXPECT_FALSE(shown(view->emptyText()));
    ASSERT_EQ(view->photoRows().size(), 1u);
    ScreensaverPhotoRow& only = *view->photoRows()[0];
    EXPECT_TRUE(shown(only.thumbnail()));
    // The size is compared in device-independent pixels, so a screen with a higher pixel ratio
    // does not change the result. 54 by 36 has the same 3:2 shape as the 90 by 60 test picture.
    EXPECT_EQ(only.thumbnail().pixmap().deviceIndependentSize(), QSizeF(54, 36));
    EXPECT_TRUE(shown(view->clockRow()));
    EXPECT_EQ(view->styleDescription().text(),
              "A small clock and date at the bottom left, over a soft fade.");
    EXPECT_FALSE(shown(view->changeEveryRow()));
    // The values are move up, move down and remove. A single photo has nowhere to move, so just
    // removal is enabled.
    EXPECT_EQ(enabledActions(only), (std::vector<bool>{false, false, true}));

    addPhotos({"b.png"});
    ASSERT_EQ(view->photoRows().size(), 2u);
    EXPECT_TRUE(shown(view->changeEveryRow()));
    // With two rows the first can go down but not up, and the last the other way round.
    EXPECT_EQ(enabledActions(*view->photoRows()[0]), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(enabledActions(*view->photoRows()[1]), (std::vector<bool>{true, false, true}));

    // Move Down on the first row swaps them in the stored order.
    view->photoRows()[0]->makeMenu()->actions()[1]->trigger();
    EXPECT_EQ(names(), (std::vector<std::string>{"b.png", "a.png"}));
    // The manager's order has already changed by now; the pane is read after pending events have
    // run. The rows are fetched from the view again instead of being kept across the change.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->photoRows()[0]->nameLabel().text(), "b.png");
    // Asks the library itself, which shows that the new order reached storage and not just the
    // manager's state.
    EXPECT_EQ(library.loadAll()[0].displayName, "b.png");

    // Every style shows its own description at once.
    view->clockPicker().setCurrentIndex(4);
    // setCurrentIndex() called from code does not emit activated(), which Qt reserves for a user's
    // choice, so the signal is sent by hand.
    emit view->clockPicker().activated(4);
    EXPECT_EQ(manager->screensaver().style, ScreensaverStyle::photoOnly);
    EXPECT_EQ(view->clockPicker().currentText(), "Photo Only");
    EXPECT_EQ(view->styleDescription().text(), "No clock.");
}

// A screen reader toggles a switch through its accessibility action, which
// clicks nothing; a switch set from the manager writes nothing back.
TEST_F(ScreensaverViewTest, SwitchesActThroughAccessibilityAndFollowWithoutEchoing) {
    // Ties a settings key to its checkbox and to the state field it controls, so both switches go
    // through the same steps.
    struct Row {
        const char* key;
        QCheckBox& box;
        bool ScreensaverState::*field;
    };
    const Row rows[] = {
        {"screensaver.enabled", view->idleSwitch(), &ScreensaverState::isEnabled},
        {"screensaver.onLock", view->lockSwitch(), &ScreensaverState::startsWhenScreenLocks},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(row.box.isChecked()) << row.key;
        ASSERT_TRUE(toggleThroughAccessibility(row.box)) << row.key;
        EXPECT_FALSE(manager->screensaver().*row.field) << row.key;
        EXPECT_EQ(services.settings.boolean(row.key).value, std::optional<bool>(false)) << row.key;
        // Switching back on leaves the stored setting true, which the echo check below relies on.
        ASSERT_TRUE(toggleThroughAccessibility(row.box)) << row.key;
        EXPECT_TRUE(manager->screensaver().*row.field) << row.key;
        EXPECT_EQ(services.settings.boolean(row.key).value, std::optional<bool>(true)) << row.key;

        // Changes the state from the manager's side, past the checkbox. The box must follow to
        // unchecked while the setting stays true; if following counted as a user's toggle, false
        // would have been written.
        manager->screensaverControl().fields().screensaver.*row.field = false;
        manager->screensaverControl().onChange();
        EXPECT_FALSE(row.box.isChecked()) << row.key;
        EXPECT_EQ(services.settings.boolean(row.key).value, std::optional<bool>(true)) << row.key;
    }
}

TEST_F(ScreensaverViewTest, SwitchesAndSecondsPickers) {
    EXPECT_TRUE(view->idleSwitch().isChecked());
    EXPECT_EQ(view->idleTimeoutPicker().currentText(), "5 minutes");
    // Turning the idle switch off disables its timeout picker but leaves the lock switch usable,
    // as the two ways to start are independent.
    view->idleSwitch().click();
    EXPECT_FALSE(manager->screensaver().isEnabled);
    EXPECT_FALSE(view->idleTimeoutPicker().isEnabled());
    EXPECT_TRUE(view->lockSwitch().isEnabled());
    view->lockSwitch().click();
    EXPECT_FALSE(manager->screensaver().startsWhenScreenLocks);
    EXPECT_EQ(services.settings.boolean("screensaver.onLock").value, std::optional<bool>(false));

    // Just the signal is sent and the picker's index is not touched, so the "30 minutes" checked
    // below must come from the view following the new state. 1800 seconds are 30 minutes.
    emit view->idleTimeoutPicker().activated(3);
    EXPECT_EQ(manager->screensaver().timeout, 1800);
    EXPECT_EQ(view->idleTimeoutPicker().currentText(), "30 minutes");

    // Two photos are needed for the interval row to be shown.
    addPhotos({"a.png", "b.png"});
    emit view->changeEveryPicker().activated(4);
    EXPECT_EQ(manager->screensaver().photoInterval, 3600);

    // Values no choice has select nothing, and nothing goes wrong on the way.
    for (const double stored : {600.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Written straight into the state, past the pickers. 600 seconds is an ordinary value that
        // no choice offers. Infinity and NaN have no integer value, and converting them to one is
        // undefined in C++; NaN also compares unequal to everything, itself included.
        manager->screensaverControl().fields().screensaver.timeout = stored;
        manager->screensaverControl().fields().screensaver.photoInterval = stored;
        manager->screensaverControl().onChange();
        // Index -1 is a combo box with no selection, so an unknown value is not passed off as the
        // nearest choice.
        EXPECT_EQ(view->idleTimeoutPicker().currentIndex(), -1) << stored;
        EXPECT_EQ(view->changeEveryPicker().currentIndex(), -1) << stored;
    }
}

TEST_F(ScreensaverViewTest, PickedPhotosImportInOrderUnderTheirTimeNamesInOneImport) {
    // A cancelled chooser imports nothing.
    view->fromPhotosButton().click();
    settle();
    // The count shows that the chooser was really asked, so the missing import comes from the
    // empty answer and not from a dead button.
    EXPECT_EQ(picker->picks, 1);
    EXPECT_TRUE(importLines().empty());

    for (const QColor colour : {Qt::red, Qt::green, Qt::blue})
        picker->answer.push_back(
            picker->fileItem(file(colour.name().toStdString() + ".png", solidPng(colour))));
    view->fromPhotosButton().click();
    settle();
    // The names come from the clock and the place in the pick, not from the files, which are
    // called after their colours. 09:12:30 gives 0912, the seconds are dropped, and the suffix
    // runs from 1 to 3 in pick order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Photo 2025-03-07 0912-1", "Photo 2025-03-07 0912-2",
                                                 "Photo 2025-03-07 0912-3"}));
    EXPECT_EQ(importLines(),
              (std::vector<std::string>{"Photo import finished: 3 in library, error: none"}));
    ASSERT_EQ(view->photoRows().size(), 3u);
    EXPECT_EQ(view->photoRows()[2]->cropButton().toolTip(),
              "Crop, zoom, or rotate Photo 2025-03-07 0912-3");
    // The name says "Photo" already.
    EXPECT_EQ(view->photoRows()[2]->thumbnail().accessibleName().toStdString(),
              "Photo 2025-03-07 0912-3");
}

// A thumbnail says "Photo" once: before a name that does not begin with it as a word.
TEST(ScreensaverPhotoRowTest, AThumbnailSaysPhotoOnce) {
    paneApplication();
    // Pairs of a name and what should be spoken. Among these, a space or the end of the name after
    // "photo", in either case, makes it a word; a letter or a dot does not, so "photo.png" still
    // gets the prefix.
    const std::pair<const char*, const char*> kNames[] = {
        {"Photo 2026-12-18 1120-1", "Photo 2026-12-18 1120-1"},
        {"photo 2, 1 of 2", "photo 2, 1 of 2"},
        {"Photo", "Photo"},
        {"Photographs.png", "Photo Photographs.png"},
        {"photo.png", "Photo photo.png"},
        {"lake.png", "Photo lake.png"},
    };
    for (const auto& [name, spoken] : kNames) {
        ScreensaverPhotoRow row({"id", name});
        // There is no view around this row to give it a spoken name, so the test sets one.
        row.setSpokenName(QString::fromUtf8(name));
        EXPECT_EQ(row.thumbnail().accessibleName().toStdString(), spoken) << name;
    }
}

TEST_F(ScreensaverViewTest, AnItemPast64MiBIsReportedUnreadable) {
    const fs::path big = services.dataDir.path() / "in" / "big.png";
    // A plain ofstream does not create missing folders, and this file bypasses the file() helper.
    fs::create_directories(big.parent_path());
    {
        // The inner scope closes the stream, so the PNG is flushed to disk before the file is
        // resized.
        std::ofstream out(big, std::ios::binary);
        out << solidPng(Qt::red);
    }
    // Makes the file 67,108,865 bytes, one past 64 MiB. Growing it pads with zeros and keeps the
    // valid PNG at the front, so its size is what sets it apart from a readable picture.
    fs::resize_file(big, (size_t{64} << 20) + 1);
    picker->answer = {picker->fileItem(big.string()),
                      picker->fileItem(file("ok.png", solidPng(Qt::green)).string())};
    view->fromPhotosButton().click();
    settle();
    // The unreadable item still uses up number 1, so the good one keeps the 2 of its place in the
    // pick, and the error can name the failed one without confusion.
    EXPECT_EQ(names(), std::vector<std::string>{"Photo 2025-03-07 0912-2"});
    EXPECT_EQ(view->errorLine().message(), "Could not read Photo 2025-03-07 0912-1");
    EXPECT_TRUE(view->errorLine().isVisibleTo(view.get()));
}

TEST_F(ScreensaverViewTest, FromFilesLogsThePanelAndImportsWhatWasConfirmed) {
    view->fromFilesButton().click();
    settle();
    // The whole list is compared, so an import line after a cancelled panel would fail here.
    EXPECT_EQ(photoLines,
              (std::vector<std::string>{"From Files clicked", "Open panel closed: cancelled, 0 file(s)"}));
    EXPECT_TRUE(names().empty());

    // Lines pile up over the test; without this the second comparison would still hold the first
    // click's lines.
    photoLines.clear();
    chosen = {file("one.png", solidPng(Qt::red)), file("two.png", solidPng(Qt::blue)),
              file("three.png", solidPng(Qt::green))};
    view->fromFilesButton().click();
    settle();
    EXPECT_EQ(photoLines, (std::vector<std::string>{
                              "From Files clicked", "Open panel closed: OK, 3 file(s)",
                              "Photo import finished: 3 in library, error: none"}));
    // Photos from the file panel keep their file names, extension included, unlike those from the
    // Pictures button, which are named after the time.
    EXPECT_EQ(names(), (std::vector<std::string>{"one.png", "two.png", "three.png"}));
    EXPECT_EQ(panels, 2);
}

TEST_F(ScreensaverViewTest, DroppedFilesImportTogetherAndTheOutlineShowsOnlyDuringTheDrag) {
    // Drag events keep a bare pointer to their data, so this object has to outlive the events
    // built on it.
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(qs(file("x.png", solidPng(Qt::red)).string())),
                   QUrl::fromLocalFile(qs(file("y.png", solidPng(Qt::blue)).string()))});
    const QPoint middle = view->rect().center();
    EXPECT_FALSE(view->dropOutline().isVisible());

    QDragEnterEvent enter(middle, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->dropOutline().isVisible());
    EXPECT_EQ(view->dropOutline().geometry(), view->rect());
    // The outline lies over the whole pane, so it must let mouse events through to the controls
    // beneath it.
    EXPECT_TRUE(view->dropOutline().testAttribute(Qt::WA_TransparentForMouseEvents));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->dropOutline().isVisible());

    // The leave ended the first drag, so the same enter event starts a second one, which ends in a
    // drop.
    QCoreApplication::sendEvent(view.get(), &enter);
    QDropEvent drop(middle, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Checked before settle(): the outline goes with the drop itself and does not wait for the
    // import.
    EXPECT_FALSE(view->dropOutline().isVisible());
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Dropped 2025-03-07 0912-1",
                                                 "Dropped 2025-03-07 0912-2"}));
    EXPECT_EQ(importLines().size(), 1u);

    // Picture data comes as it is; a drop with nothing to import is refused.
    QMimeData picture;
    // Raw PNG bytes with no URL, as when a picture is dragged instead of a file.
    picture.setData(QStringLiteral("image/png"), QByteArray::fromStdString(solidPng(Qt::green)));
    QDragEnterEvent pictureEnter(middle, Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &pictureEnter);
    EXPECT_TRUE(pictureEnter.isAccepted());
    QDropEvent pictureDrop(middle, Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &pictureDrop);
    EXPECT_TRUE(pictureDrop.isAccepted());
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent textEnter(middle, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_FALSE(view->dropOutline().isVisible());
    // Sent without an accepted enter before it, to show that the drop handler also refuses data it
    // cannot import.
    QDropEvent emptyDrop(middle, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &emptyDrop);
    EXPECT_FALSE(emptyDrop.isAccepted());
    settle();
    EXPECT_EQ(names().size(), 3u);
    // Numbering starts again with each drop and the clock is still in the same minute, so this
    // photo repeats the name of the first one dropped. Names are therefore not unique.
    EXPECT_EQ(names().back(), "Dropped 2025-03-07 0912-1");
}

TEST_F(ScreensaverViewTest, RemovingAsksWithTheNameInStraightQuotes) {
    addPhotos({"a.png"});
    ScreensaverPhotoRow& row = *view->photoRows()[0];
    EXPECT_EQ(row.removeButton().toolTip(), "Remove a.png");
    EXPECT_EQ(row.removeButton().accessibleName(), "Remove a.png");
    row.removeButton().click();
    // The click returns with the question still open, so the test can inspect the box and press
    // its buttons from here.
    QMessageBox* confirmation = view->removeConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), "Remove \"a.png\" from the screensaver?");
    EXPECT_EQ(confirmation->informativeText(), "The original file isn't changed.");
    confirmation->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(view->removeConfirmation(), nullptr);
    EXPECT_EQ(names(), std::vector<std::string>{"a.png"});

    // The menu is a temporary that lives until the end of this statement, long enough for
    // trigger() to run. Index 3 counts the separator.
    row.makeMenu()->actions()[3]->trigger();  // "Remove…"
    ASSERT_NE(view->removeConfirmation(), nullptr);
    QAbstractButton* remove = nullptr;
    // QMessageBox has no standard Remove button to ask for, so the button is found by its text.
    for (QAbstractButton* button : view->removeConfirmation()->buttons())
        if (button->text() == "Remove") remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(view->removeConfirmation(), nullptr);
    EXPECT_TRUE(names().empty());
    // The photo must be gone from the library as well, or it would come back at the next load.
    EXPECT_TRUE(library.loadAll().empty());
}

// Pictures imported in the same minute take one name: their rows,
// thumbnails, buttons and crop sheets still read apart, and the rows' buttons take Tab in the
// order they show, between the switches above and the add buttons below.
TEST_F(ScreensaverViewTest, RowsOfOneNameReadApartAndTabInTheOrderTheyShow) {
    // Three separate imports give three photos of one name; none replaces another.
    for (int i = 0; i < 3; ++i) addPhotos({"same.png"});
    addPhotos({"other.png"});
    const auto& rows = view->photoRows();
    ASSERT_EQ(rows.size(), 4u);
    // The number is the row's place among those of the same name, not in the whole list, and a
    // name that occurs once gets none: rows[3] stays "other.png".
    EXPECT_EQ(rows[1]->cropButton().accessibleName(), "Crop same.png, 2 of 3");
    EXPECT_EQ(rows[2]->removeButton().accessibleName(), "Remove same.png, 3 of 3");
    EXPECT_EQ(rows[0]->nameLabel().accessibleName(), "same.png, 1 of 3");
    EXPECT_EQ(rows[1]->thumbnail().accessibleName(), "Photo same.png, 2 of 3");
    EXPECT_EQ(rows[3]->thumbnail().accessibleName(), "Photo other.png");
    EXPECT_EQ(rows[3]->cropButton().accessibleName(), "Crop other.png");
    EXPECT_EQ(sameNamedControls(*view), QStringList());

    QStringList titles;
    for (ScreensaverPhotoRow* row : rows) {
        row->cropButton().click();
        ASSERT_NE(view->cropSheet(), nullptr);
        titles << view->cropSheet()->windowTitle();
        view->cropSheet()->reject();
        // Lets the rejected sheet finish closing before the next row opens its own.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(titles, (QStringList{"Crop same.png, 1 of 3", "Crop same.png, 2 of 3",
                                   "Crop same.png, 3 of 3", "Crop other.png"}));

    // The expected stops: the lock switch, crop and remove for four rows, then the Pictures
    // button, ten in all and so nine steps to check.
    std::vector<QWidget*> expected{&view->lockSwitch()};
    for (ScreensaverPhotoRow* row : rows) {
        expected.push_back(&row->cropButton());
        expected.push_back(&row->removeButton());
    }
    expected.push_back(&view->fromPhotosButton());
    // Finds where Tab would go by walking Qt's focus chain past widgets that do not take Tab, are
    // hidden or are disabled. The chain is a ring, so the walk also ends on coming back to `from`;
    // otherwise it would never stop when nothing else qualifies.
    auto nextStop = [this](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        while (next != from && !((next->focusPolicy() & Qt::TabFocus) &&
                                 next->isVisibleTo(view.get()) && next->isEnabled()))
            next = next->nextInFocusChain();
        return next;
    };
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(nextStop(expected[i]), expected[i + 1]) << "after stop " << i;
}

TEST_F(ScreensaverViewTest, ARowCanGoWhileItsMenuIsOpen) {
    addPhotos({"a.png"});
    // A QPointer turns null when its object is destroyed, which is how the test sees the row go
    // without touching freed memory.
    QPointer<ScreensaverPhotoRow> row = view->photoRows()[0];
    // An import that finishes meanwhile makes the rows anew.
    auto importFinishes = [this] {
        addPhotos({"b.png"});
        // processEvents() does not reliably carry out deleteLater() when called outside an event
        // loop, so the deferred deletions are delivered explicitly; otherwise the old row could
        // still exist at the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QPointer<QMenu> menu = openContextMenu(*row, importFinishes);
    ASSERT_FALSE(menu.isNull());
    importFinishes();
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(menu.isNull());
    // One row for a.png and one for b.png, so the import ran exactly once.
    EXPECT_EQ(view->photoRows().size(), 2u);
}

TEST_F(ScreensaverViewTest, AFramingSavedInTheCropSheetIsKeptAfterAReload) {
    const std::string longName = "A very long holiday photo name from the beach at sunset.png";
    addPhotos({longName});
    ScreensaverPhotoRow& row = *view->photoRows()[0];
    EXPECT_EQ(row.cropButton().toolTip(), qs("Crop, zoom, or rotate " + longName));
    {
        // A separate row without the view, built from the same photo, so it can be made too narrow
        // for the name without resizing the pane.
        ScreensaverPhotoRow narrow(manager->screensaver().photos[0]);
        narrow.resize(260, 40);
        narrow.show();
        QCoreApplication::processEvents();
        const QString shown = narrow.nameLabel().text();
        // The name is shortened in the middle: its start and its end with the extension stay
        // readable around the ellipsis, U+2026.
        EXPECT_TRUE(shown.startsWith("A very") && shown.endsWith("unset.png") &&
                    shown.contains(QChar(0x2026)))
            << shown.toStdString();
    }

    row.cropButton().click();
    PhotoCropEditor* sheet = view->cropSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->note(), nullptr);
    EXPECT_TRUE(sheet->note()->text().startsWith("This photo is only 90 × 60 pixels"))
        << "its original is kept, small as it is: " << sheet->note()->text().toStdString();
    // The slider counts in hundredths, so 250 is the zoom of 2.5 expected after the reload.
    sheet->zoomSlider().setValue(250);
    sheet->saveButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cropSheet(), nullptr);

    // A second library over the same folder has none of the first one's memory, so the zoom it
    // reports must have been read from disk.
    ScreensaverPhotoLibrary reloaded(library.directory(), imaging, services.executor,
                                     services.scheduler);
    const auto photos = reloaded.loadAll();
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_DOUBLE_EQ(photos[0].adjustment.zoom, 2.5);
}

}  // namespace
}  // namespace tarn
