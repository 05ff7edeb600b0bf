/*
 * Connects the Screensaver pane's controls to DeviceScreensaver in one direction each way: user
 * actions call its setters and import methods, and its change signal runs refresh(), which writes
 * the stored fields back into the widgets with their signals blocked. The photo rows are rebuilt
 * when the list differs from the one last shown, and otherwise merely updated. Picked and dropped
 * pictures are first loaded one by one and then imported as a single list, while files from the
 * open panel go to the import directly. Cropping and removal each use one window-modal dialog at a
 * time, tracked by a pointer that is null while none is open.
 */
#include "views/screensaver_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/log.h"
#include "device/device_screensaver.h"
#include "platform/linux/file_dialog_photo_picker.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/photo_crop_editor.h"
#include "views/screensaver_photo_row.h"

namespace tarn {

// What a pick or a drop brought, before its bytes are loaded.
struct PickedPhotoItems {
    // Goes into photoImportName() with the time and the position to form each item's name.
    PhotoImportSource source;
    PickedPhotos items;
};

namespace {

constexpr Logger screensaverPhotosLog("photos");

// Pictures dragged in as data rather than files.
class DroppedPhotoBytes final : public PickedPhoto {
public:
    explicit DroppedPhotoBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // Calls done before returning, so ScreensaverPhotoLoad::next() is entered again from inside
    // this call.
    void loadData(std::function<void(Data)> done) override { done(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Loads the items one at a time in order, naming each as its load starts,
// then hands the whole list to one import. Holds no view: it runs to its end
// when the pane goes.
struct ScreensaverPhotoLoad {
    // References, not owners: the screensaver, the scheduler and the service must outlive the
    // load, which may itself outlive the view.
    DeviceScreensaver& screensaver;
    Scheduler& scheduler;
    ScreensaverPhotoService& service;
    PickedPhotoItems picked;
    std::vector<PhotoItem> loaded;

    static void next(const std::shared_ptr<ScreensaverPhotoLoad>& load) {
        // The number of loaded items doubles as the index of the next one. With three items the
        // calls see 0, 1 and 2, and the call that sees 3 starts the import; an empty list starts
        // it at once.
        const size_t i = load->loaded.size();
        if (i == load->picked.items.size()) {
            load->begin();
            return;
        }
        std::string name = photoImportName(load->picked.source, load->scheduler.wallNow(), i);
        const std::shared_ptr<PickedPhoto> item = load->picked.items[i];
        // The callback's copy of the pointer keeps the load alive while the item is being read. It
        // must be called once per item: a second call would add an extra entry and shift the index
        // for those that follow.
        item->loadData([load, name = std::move(name)](PickedPhoto::Data data) mutable {
            load->loaded.push_back({std::move(name), std::move(data)});
            next(load);
        });
    }

    void begin() {
        DeviceScreensaver* owner = &screensaver;
        ScreensaverPhotoService* store = &service;
        // The closure takes the list by move and holds the owner and the store directly, so it
        // does not need this object once begin() has returned.
        owner->beginImport(
            [owner, store, items = std::move(loaded)](DeviceScreensaver::ImportDone done) {
                owner->importPicked(items, *store, std::move(done));
            });
    }
};

std::optional<std::vector<std::filesystem::path>> openPanelFiles(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Choose pictures for the screensaver."), QString(),
                       QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.gif *.bmp "
                                      "*.tif *.tiff *.webp)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // A cancelled dialog gives nullopt, which chooseFiles() logs differently from an accepted one.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::filesystem::path> files;
    for (const QString& file : dialog.selectedFiles()) files.emplace_back(file.toStdString());
    return files;
}

// The outline over the pane while a drag is over it; clicks and drops pass.
class ScreensaverDropOutline final : public QWidget {
public:
    explicit ScreensaverDropOutline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal line = 2;
        // Inset 6 from the edges, stroked inside its own edge.
        const QRectF shape = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.setPen(QPen(palette().color(QPalette::Highlight), line));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the path moves in by half the line, and the radius
        // shrinks with it from 10 to 9. In a pane 100 wide the shape spans 6 to 94 and the path 7
        // to 93, which puts the outer edge of the stroke back at 6.
        const qreal half = line / 2;
        painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), 10 - half, 10 - half);
    }
};

QComboBox* secondsPicker(std::span<const SecondsChoice> choices, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    // Items are added in the order of the choices, so a picker index is also an index into the
    // same array; the handlers in build() rely on that.
    for (const SecondsChoice& choice : choices) picker->addItem(qs(choice.label), choice.seconds);
    return picker;
}

void showSeconds(QComboBox& picker, std::span<const SecondsChoice> choices, double seconds) {
    const auto selected = selectedSecondsChoice(choices, seconds);
    const QSignalBlocker quiet(picker);
    // Index -1 leaves the picker blank when selectedSecondsChoice() finds no entry for the stored
    // value.
    picker.setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
}

bool carriesPhotoData(const QMimeData& mime) {
    // URLs count whatever they point at; what a drop's URLs hold is left to the items made from
    // them in dropEvent().
    if (mime.hasUrls()) return true;
    for (const QString& format : mime.formats())
        if (format.startsWith(QStringLiteral("image/"))) return true;
    return false;
}

}  // namespace

// The null picker and the empty function tell the private constructor to supply its own.
ScreensaverView::ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                                 Scheduler& scheduler, BackgroundExecutor* executor,
                                 QWidget* parent)
    : ScreensaverView(screensaver, photos, scheduler, executor, nullptr, {}, parent) {}

// No executor is passed, because it serves only the picker the view makes for itself.
ScreensaverView::ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                                 Scheduler& scheduler, PhotoPicker& picker, ChooseFiles chooseFiles,
                                 QWidget* parent)
    : ScreensaverView(screensaver, photos, scheduler, nullptr, &picker, std::move(chooseFiles),
                      parent) {}

ScreensaverView::ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                                 Scheduler& scheduler, BackgroundExecutor* executor,
                                 PhotoPicker* picker, ChooseFiles chooseFiles, QWidget* parent)
    : QWidget(parent),
      screensaver_(screensaver),
      photos_(photos),
      scheduler_(scheduler),
      picker_(picker),
      chooseFiles_(std::move(chooseFiles)) {
    // picker_ is the one in use in either case; ownPicker_ is set only when the view has to own
    // it.
    if (!picker_) {
        ownPicker_ = std::make_unique<FileDialogPhotoPicker>(executor, scheduler_, this);
        picker_ = ownPicker_.get();
    }
    if (!chooseFiles_) chooseFiles_ = [this] { return openPanelFiles(this); };
    // build() must come first, since refresh() writes through widget pointers that are null until
    // then. The refresh at the end shows the current state without waiting for a change.
    build();
    changed_ = screensaver_.onChange.connect([this] { refresh(); });
    refresh();
}

// Defined here because the header only declares PhotoPicker, and destroying the unique_ptr to it
// needs the full type.
ScreensaverView::~ScreensaverView() = default;

void ScreensaverView::build() {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage(this);
    layout->addWidget(page);

    FormSection& starting = page->addSection();
    starting.setFooter(QStringLiteral(
        "The first touch wakes Tarn without pressing the key underneath. While the computer is "
        "locked, touches do nothing and notifications are not shown; unlocking wakes Tarn."));
    idle_ = new QCheckBox(&starting);
    connect(idle_, &QCheckBox::toggled, this, [this](bool on) { screensaver_.setEnabled(on); });
    starting.addRow(QStringLiteral("Start after idle"), idle_);
    timeout_ = secondsPicker(kIdleTimeoutChoices, &starting);
    // activated is emitted for the user's choice and not for setCurrentIndex(), and a chosen item
    // has a valid index into the choices.
    connect(timeout_, &QComboBox::activated, this,
            [this](int index) { screensaver_.setTimeout(kIdleTimeoutChoices[index].seconds); });
    starting.addRow(QStringLiteral("Idle timeout"), timeout_);
    onLock_ = new QCheckBox(&starting);
    connect(onLock_, &QCheckBox::toggled, this,
            [this](bool on) { screensaver_.setStartsWhenScreenLocks(on); });
    starting.addRow(QStringLiteral("Start when the computer locks"), onLock_);

    FormSection& photos = page->addSection(QStringLiteral("Photos"));
    photos.setFooter(QStringLiteral(
        "Add from the Pictures folder, from files, or by dragging pictures onto this window. "
        "Photos are fitted "
        "to Tarn's 480 × 320 screen and stored by the app; use the crop button to choose which "
        "part shows. With more than one, the screensaver cycles through them in this order; "
        "right-click a photo to move it."));
    auto* list = new QWidget(&photos);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    empty_ = secondaryLabel(QStringLiteral("No photos. The screensaver shows the clock."), list);
    // Stays the first item of this layout; refreshRows() adds the photo rows after it and removes
    // nothing but them.
    rowsLayout_->addWidget(empty_);
    photos.addRow(list);

    auto* adding = new QWidget(&photos);
    auto* addLayout = new QHBoxLayout(adding);
    addLayout->setContentsMargins(0, 0, 0, 0);
    // The picker opens in the Pictures folder.
    fromPhotos_ = new QPushButton(QStringLiteral("From Pictures…"), adding);
    fromFiles_ = new QPushButton(QStringLiteral("From Files…"), adding);
    connect(fromPhotos_, &QPushButton::clicked, this, [this] { pickPhotos(); });
    connect(fromFiles_, &QPushButton::clicked, this, [this] { chooseFiles(); });
    addLayout->addWidget(fromPhotos_);
    addLayout->addWidget(fromFiles_);
    photos.addRow(QStringLiteral("Add"), adding);

    interval_ = secondsPicker(kPhotoIntervalChoices, &photos);
    connect(interval_, &QComboBox::activated, this, [this](int index) {
        screensaver_.setPhotoInterval(kPhotoIntervalChoices[index].seconds);
    });
    photos.addRow(QStringLiteral("Change every"), interval_);
    // Read after addRow(), which may give the picker a new parent. refresh() shows or hides this
    // widget rather than the picker.
    intervalRow_ = interval_->parentWidget();

    styleRow_ = new QWidget(&photos);
    auto* styleLayout = new QVBoxLayout(styleRow_);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    auto* pickerRow = new QHBoxLayout;
    auto* styleLabel = new QLabel(QStringLiteral("Clock"), styleRow_);
    pickerRow->addWidget(styleLabel);
    pickerRow->addStretch(1);
    style_ = new QComboBox(styleRow_);
    labelControl(*styleLabel, *style_);
    // The position in the list serves the handler below, which looks the style up by index; the
    // raw value stored as item data serves refresh(), which finds the item by it.
    for (ScreensaverStyle style : kAllScreensaverStyles)
        style_->addItem(qs(screensaverStyleTitle(style)), qs(screensaverStyleRawValue(style)));
    connect(style_, &QComboBox::activated, this, [this](int index) {
        screensaver_.setStyle(kAllScreensaverStyles.at(static_cast<size_t>(index)));
    });
    pickerRow->addWidget(style_);
    styleLayout->addLayout(pickerRow);
    styleDescription_ = secondaryLabel({}, styleRow_);
    QFont footnote = styleDescription_->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    styleDescription_->setFont(footnote);
    styleLayout->addWidget(styleDescription_);
    photos.addRow(styleRow_);

    error_ = new WarningLine(&photos);
    photos.addRow(error_);

    // Belongs to no layout, so setDropTargeted() and resizeEvent() give it its size by hand.
    outline_ = new ScreensaverDropOutline(this);
}

// Runs for every change of the screensaver, whichever field it was, so it sets all the controls
// from the fields and must not cause a change itself.
void ScreensaverView::refresh() {
    const ScreensaverState& saver = screensaver_.fields().screensaver;
    {
        // setChecked() emits toggled when the state differs, and the handler in build() would send
        // the value straight back to the screensaver.
        const QSignalBlocker blocker(idle_);
        idle_->setChecked(saver.isEnabled);
    }
    timeout_->setEnabled(saver.isEnabled);
    showSeconds(*timeout_, kIdleTimeoutChoices, saver.timeout);
    {
        const QSignalBlocker blocker(onLock_);
        onLock_->setChecked(saver.startsWhenScreenLocks);
    }

    // The number of photos alone decides whether the empty text, the interval and the clock style
    // are shown.
    const ScreensaverPhotoRows shown = screensaverPhotoRows(saver.photos.size());
    empty_->setVisible(shown.emptyText);
    refreshRows();
    intervalRow_->setVisible(shown.changeEvery);
    showSeconds(*interval_, kPhotoIntervalChoices, saver.photoInterval);
    styleRow_->setVisible(shown.clock);
    {
        const QSignalBlocker quiet(style_);
        style_->setCurrentIndex(style_->findData(qs(screensaverStyleRawValue(saver.style))));
    }
    styleDescription_->setText(qs(screensaverStyleDescription(saver.style)));
    error_->setMessage(saver.photoError ? qs(*saver.photoError) : QString());
}

void ScreensaverView::refreshRows() {
    const std::vector<ScreensaverState::Photo>& photos = screensaver_.fields().screensaver.photos;
    // An unchanged list keeps its row widgets, so a change of some other setting does not take
    // away the keyboard focus or an open row menu.
    if (photos != shownPhotos_) {
        // Later: a row's own menu may be what changed the list.
        for (ScreensaverPhotoRow* row : rows_) {
            rowsLayout_->removeWidget(row);
            // The row lives on until control returns to the event loop, so it is hidden now to
            // keep it from being drawn among the new ones.
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        const std::vector<std::string> spoken = photoRowNames(photos);
        // New widgets go last in the window's Tab order: these go after the
        // switches above them instead.
        QWidget* before = onLock_;
        for (size_t i = 0; i < photos.size(); ++i) {
            const ScreensaverState::Photo& photo = photos[i];
            auto* row = new ScreensaverPhotoRow(photo);
            row->setSpokenName(qs(spoken[i]));
            // The handlers hold copies of the photo, its id and its spoken name: the list these
            // come from can change while the row is still there.
            connect(row, &ScreensaverPhotoRow::cropRequested, this,
                    [this, photo, name = spoken[i]] { startCrop(photo, name); });
            connect(row, &ScreensaverPhotoRow::removeRequested, this,
                    [this, photo] { confirmRemoval(photo); });
            connect(row, &ScreensaverPhotoRow::moveRequested, this,
                    [this, id = photo.id](int offset) { screensaver_.move(id, offset); });
            // The row is made without a parent and gets one here. This has to precede tabAfter(),
            // as Tab order links widgets of the same window.
            rowsLayout_->addWidget(row);
            rows_.push_back(row);
            tabAfter(*before, *row);
            // The remove button is the last control of a row, so the next row follows it in Tab
            // order.
            before = &row->removeButton();
        }
        shownPhotos_ = photos;
    }
    // Previews are kept by the screensaver; a re-framed photo gets a new one.
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setPreview(screensaver_.preview(rows_[i]->photo().id));
        rows_[i]->setMoves(photoMoves(i, rows_.size()));
    }
}

void ScreensaverView::startCrop(const ScreensaverState::Photo& photo, const std::string& name) {
    // A second request while a sheet is open is dropped, not queued.
    if (cropSheet_) return;
    auto source = screensaver_.forCropping(photo.id);
    // Without a picture to frame, no sheet opens and cropSheet_ stays null.
    if (!source) return;
    DeviceScreensaver* owner = &screensaver_;
    cropSheet_ = new PhotoCropEditor(
        name, std::move(source->image),
        source->isSourcePicture ? PhotoCropEditor::SourceKind::original
                                : PhotoCropEditor::SourceKind::panelPicture,
        source->adjustment,
        [owner, id = photo.id](const PhotoAdjustment& adjustment) {
            owner->saveAdjustment(adjustment, id);
        },
        this);
    connect(cropSheet_, &QDialog::finished, this, [this] {
        // The signal comes from the dialog itself, so deleting it here would destroy it in the
        // middle of its own call. The pointer is cleared at once, which lets the next crop open.
        cropSheet_->deleteLater();
        cropSheet_ = nullptr;
    });
    cropSheet_->setWindowModality(Qt::WindowModal);
    // open() returns immediately, so changes of the library go on being handled while the sheet is
    // up.
    cropSheet_->open();
}

void ScreensaverView::confirmRemoval(const ScreensaverState::Photo& photo) {
    if (confirmation_) return;
    confirmation_ = new QMessageBox(this);
    confirmation_->setIcon(QMessageBox::Warning);
    confirmation_->setText(qs(removePhotoTitle(photo.name)));
    confirmation_->setInformativeText(QStringLiteral("The original file isn't changed."));
    QPushButton* remove =
        confirmation_->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    confirmation_->addButton(QMessageBox::Cancel);
    // Pressing Enter on the freshly opened box therefore keeps the photo.
    confirmation_->setDefaultButton(QMessageBox::Cancel);
    // The id is copied because the photo argument belongs to the row's connection, and that goes
    // with the row if the list is rebuilt while the box is open.
    connect(confirmation_, &QMessageBox::finished, this, [this, remove, id = photo.id] {
        // Anything but a click on Remove, Escape included, leaves the photo in place.
        const bool removing = confirmation_->clickedButton() == remove;
        confirmation_->deleteLater();
        confirmation_ = nullptr;
        // Comes last, so that removeConfirmation() already returns null for anyone who hears of
        // the removal.
        if (removing) screensaver_.remove(id);
    });
    confirmation_->setWindowModality(Qt::WindowModal);
    confirmation_->open();
}

void ScreensaverView::pickPhotos() {
    PickedPhotos items = picker_->pick();
    // Stops here so that a cancelled or empty pick does not begin an import.
    if (items.empty()) return;
    importItems({PhotoImportSource::picked, std::move(items)});
}

void ScreensaverView::chooseFiles() {
    screensaverPhotosLog.info("From Files clicked");
    const auto files = chooseFiles_();
    const size_t count = files ? files->size() : 0;
    screensaverPhotosLog.info(std::string("Open panel closed: ") + (files ? "OK" : "cancelled") +
                              ", " + std::to_string(count) + " file(s)");
    // Covers both a cancelled panel and an empty choice, and makes sure that files holds a value
    // before it is dereferenced below.
    if (!count) return;
    DeviceScreensaver* owner = &screensaver_;
    ScreensaverPhotoService* store = &photos_;
    // The paths are copied into the closure, so it does not depend on this call's local variables.
    screensaver_.beginImport([owner, store, files = *files](DeviceScreensaver::ImportDone done) {
        owner->importFiles(files, *store, std::move(done));
    });
}

void ScreensaverView::importItems(PickedPhotoItems items) {
    // Shared, because next() passes the load from one callback to the next; when the last one lets
    // go, it is freed.
    auto load = std::make_shared<ScreensaverPhotoLoad>(
        ScreensaverPhotoLoad{screensaver_, scheduler_, photos_, std::move(items), {}});
    ScreensaverPhotoLoad::next(load);
}

void ScreensaverView::setDropTargeted(bool targeted) {
    // Sized and raised at each call, so the outline covers the whole pane and lies above the
    // widgets already there.
    outline_->setGeometry(rect());
    outline_->raise();
    outline_->setVisible(targeted);
}

void ScreensaverView::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event left unaccepted means that Qt sends this widget no move or drop for that
    // drag, and the outline stays hidden.
    if (!carriesPhotoData(*event->mimeData())) return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ScreensaverView::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesPhotoData(*event->mimeData())) event->acceptProposedAction();
}

void ScreensaverView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    event->accept();
}

void ScreensaverView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the outline has to be taken down here as well.
    setDropTargeted(false);
    const QMimeData& mime = *event->mimeData();
    PickedPhotoItems dropped{PhotoImportSource::dropped, {}};
    // URLs win over image data. A picture dragged with both is therefore imported once, from its
    // URL.
    if (mime.hasUrls()) {
        // A URL that is no local file reads as nothing and is named unreadable.
        for (const QUrl& url : mime.urls())
            dropped.items.push_back(picker_->fileItem(url.toLocalFile().toStdString()));
    } else {
        for (const QString& format : mime.formats()) {
            if (!format.startsWith(QStringLiteral("image/"))) continue;
            const QByteArray bytes = mime.data(format);
            dropped.items.push_back(std::make_shared<DroppedPhotoBytes>(
                std::vector<uint8_t>(bytes.begin(), bytes.end())));
            // Several image formats in one drag are usually the same picture in different
            // encodings, so the first one listed is taken and the others are left.
            break;
        }
    }
    // Must be read before the move below, which leaves the list unusable for this test.
    const bool accepted = !dropped.items.empty();
    importItems(std::move(dropped));
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScreensaverView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    outline_->setGeometry(rect());
}

}  // namespace tarn
