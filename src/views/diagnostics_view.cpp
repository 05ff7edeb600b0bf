/*
 * Lays out the pane that reports on the device link and keeps it in step with the device manager.
 * A change in the manager's fields runs DiagnosticsView::refresh(), which updates the connection
 * rows, the screen section and both log lists; a change in the snapshot capture runs only the
 * screen section's refresh(). Each list is a LogListModel that reads the manager's deque in place
 * and turns changes into row signals, which LogRow paints and fitList() answers by resizing the
 * view. A model's rows match the log only after sync(), so refresh() has to run after the log
 * changes.
 */
#include "views/diagnostics_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QTimeZone>
#include <QVBoxLayout>
#include <cstring>

#include "base/app_environment.h"
#include "device/build_info.h"
#include "device/connection_summary.h"
#include "device/device_manager.h"
#include "device/diagnostics_report.h"
#include "platform/linux/qt_png_encoder.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// Rounds down to whole milliseconds, also for times before 1970, where a plain duration cast would
// round towards zero.
QDateTime localDateTime(WallTime date) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// Hour (with AM/PM where the locale has it), minute and second: the locale's
// long time without its zone.
QString timeOfDayText(WallTime date) {
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Drops the zone letters with the blanks around them: "h:mm:ss AP t" becomes "h:mm:ss AP". The
    // word boundaries keep the pattern from cutting a "t" out of a longer word.
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return locale.toString(localDateTime(date).time(), format.trimmed());
}

// Two decimals in the user's locale. The format picks the unit step: in an English locale 1500
// bytes read "1.50 kB" in SI, and 8388608 bytes read "8.00 MB" in the traditional format.
QString byteCount(int64_t bytes, QLocale::DataSizeFormats format) {
    if (bytes == 0) return QStringLiteral("Zero bytes");
    return QLocale().formattedDataSize(bytes, 2, format);
}

std::string currentZone() {
    return QTimeZone::systemTimeZoneId().toStdString();
}

// Gives a null image when a side is not positive or the pixel count does not match width times
// height, since the copy below trusts those numbers. Callers test isNull() to hide the picture.
QImage imageOf(const DeviceSnapshot& snapshot) {
    if (snapshot.width <= 0 || snapshot.height <= 0 ||
        snapshot.pixels.size() != static_cast<size_t>(snapshot.width * snapshot.height))
        return {};
    const auto bytes = snapshot.rgbxBytes();
    QImage image(static_cast<int>(snapshot.width), static_cast<int>(snapshot.height),
                 QImage::Format_RGBX8888);
    if (image.isNull()) return {};
    // Source rows are packed at four bytes a pixel, so row 2 of a 320 pixel wide picture starts at
    // byte 2 * 320 * 4 = 2560. Copying gives the image its own memory, independent of the local
    // bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bytes.data() + static_cast<size_t>(y) * image.width() * 4,
                    static_cast<size_t>(image.width()) * 4);
    return image;
}

// refresh() runs on every change of the manager, mostly with the same values, so a label is
// touched only when its text differs.
void setTextIfChanged(QLabel& label, const QString& text) {
    if (label.text() != text) label.setText(text);
}

}  // namespace

// --- LogListModel

LogListModel::LogListModel(std::function<const std::deque<LogEntry>&()> entries, QObject* parent)
    : QAbstractListModel(parent), entries_(std::move(entries)) {
    // Calls the entries function at once, so whatever it reads must already exist. Lines logged
    // earlier become rows here, before a view can be connected.
    sync();
}

// A list has no nested rows, so a valid parent has no children.
int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

// Row 0 is the newest line, which sits at the back of the deque. With 10 entries and 2 of them
// hidden, row 0 is index 10 - 1 - 2 - 0 = 7. The result is null for a row out of range, or for one
// whose line the log has already dropped. The pointer leads into the log itself, so use it at once
// and don't keep it across a change of the log.
const LogEntry* LogListModel::entry(int row) const {
    const auto& entries = entries_();
    const auto index = static_cast<int64_t>(entries.size()) - 1 - hidden_ - row;
    if (row < 0 || row >= rows_ || index < 0) return nullptr;
    return &entries[static_cast<size_t>(index)];
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    const LogEntry* line = entry(index.row());
    if (!line) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return qs(line->text);
        // A screen reader gets the three parts that LogRow paints, as the display text alone lacks
        // the time and the direction.
        case Qt::AccessibleTextRole:
            return LogRow::timeOfDay(*line) + QLatin1Char(' ') +
                   qs(directionText(line->direction)) + QLatin1Char(' ') + qs(line->text);
        default:
            return {};
    }
}

// Turns the difference between the log and the rows into one removal at the end and one insertion
// at the top, so that views keep their selection. Example: 5 rows are shown, 2 lines arrive and
// the log drops its 2 oldest. size is 5 and arrived is 2, so 3 old lines survive: rows 3 to 4 are
// removed, then rows 0 to 1 are inserted.
void LogListModel::sync() {
    const auto& entries = entries_();
    const int size = static_cast<int>(entries.size());
    std::optional<UUID> newest;
    if (size > 0) newest = entries.back().id;
    // The same newest line and the same count mean nothing arrived or left, which is the usual
    // case when refresh() runs for another reason.
    if (newest == newest_ && size == rows_) return;
    // Lines arrive at the end and leave at the front: count back to the
    // newest line shown.
    int arrived = -1;
    if (newest_) {
        for (int i = size - 1; i >= 0; --i)
            if (entries[static_cast<size_t>(i)].id == *newest_) {
                arrived = size - 1 - i;
                break;
            }
    } else if (rows_ == 0) {
        arrived = size;
    }
    newest_ = newest;
    // Either the newest line shown is gone, as after emptying the log, or more old lines remain
    // than there were rows. Neither fits removal at the end plus insertion at the top, so the
    // views start over.
    if (arrived < 0 || size - arrived > rows_) {
        beginResetModel();
        rows_ = size;
        hidden_ = 0;
        endResetModel();
        return;
    }
    // The new lines are already in the deque but not yet rows. Hiding them keeps row 0 on the line
    // the views know as row 0 while the removal is announced; without the offset, a view asking
    // for data in between would get shifted lines.
    hidden_ = arrived;
    if (const int dropped = rows_ - (size - arrived); dropped > 0) {
        beginRemoveRows({}, rows_ - dropped, rows_ - 1);
        rows_ -= dropped;
        endRemoveRows();
    }
    if (arrived > 0) {
        beginInsertRows({}, 0, arrived - 1);
        // The offset ends in the same step that adds the rows, between the begin and end calls, so
        // the old lines move down by exactly the number inserted.
        hidden_ = 0;
        rows_ += arrived;
        endInsertRows();
    }
}

// --- LogRow

QString LogRow::timeOfDay(const LogEntry& entry) {
    return timeOfDayText(entry.date);
}

void LogRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const {
    // The view must sit directly on a LogListModel. With a proxy model in between the cast gives
    // null and the row stays blank.
    const auto* model = dynamic_cast<const LogListModel*>(index.model());
    const LogEntry* line = model ? model->entry(index.row()) : nullptr;
    if (!line) return;
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With the text cleared, the style draws only the row's background and selection; the three
    // columns are painted on top by hand.
    background.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter,
                                        option.widget);

    // The view paints its rows with one painter, so the font and pen set here must be undone
    // before the next row.
    painter->save();
    QFont font = monospacedFont();
    painter->setFont(font);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QRect rect = option.rect.adjusted(6, 0, -6, 0);
    const QFontMetrics metrics(font);

    const QString time = timeOfDay(*line);
    painter->setPen(selected ? text : secondaryLabelColor(option.palette));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, time);
    // setLeft() moves only the left edge, so rect shrinks to the space still free. If the row
    // starts at 0 and the time is 70 wide, the mark starts at 6 + 70 + 8 = 84 and the text at 84 +
    // 22 + 8 = 114.
    rect.setLeft(rect.left() + metrics.horizontalAdvance(time) + 8);

    QFont semibold = font;
    semibold.setWeight(QFont::DemiBold);
    painter->setFont(semibold);
    painter->setPen(text);
    painter->drawText(QRect(rect.left(), rect.top(), 22, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, qs(directionText(line->direction)));
    rect.setLeft(rect.left() + 22 + 8);

    painter->setFont(font);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(qs(line->text), Qt::ElideRight, rect.width()));
    painter->restore();
}

// The height has to equal the row height in DiagnosticsView::fitList(), which computes it on its
// own; change both together, or the lists get cut off or show a gap.
QSize LogRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, QFontMetrics(monospacedFont()).height() + 6};
}

// --- SnapshotPicture

SnapshotPicture::SnapshotPicture(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), so that the row's height follows the pane's width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SnapshotPicture::setImage(QImage image) {
    image_ = std::move(image);
    // The size hint and height depend on the image, so the layout has to measure again; update()
    // alone would repaint at the old size.
    updateGeometry();
    update();
}

// Keeps the aspect ratio and never enlarges. A 320 by 170 image gets 160 * 170 / 320 = 85 at width
// 160 and stays at 170 for width 600. A null image takes no height, which also avoids dividing by
// zero.
int SnapshotPicture::heightForWidth(int width) const {
    if (image_.isNull()) return 0;
    const int w = std::min(width, image_.width());
    return w * image_.height() / image_.width();
}

QSize SnapshotPicture::sizeHint() const {
    return image_.isNull() ? QSize(0, 0) : image_.size();
}

void SnapshotPicture::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    // Caps both sides at the image's own size, then centres the result: a 320 by 170 image in a
    // 400 by 170 widget is drawn at x = 40.
    QSize size = image_.size().scaled(std::min(width(), image_.width()),
                                      std::min(height(), image_.height()), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // No smoothing: each panel pixel stays a sharp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QPainterPath clip;
    clip.addRoundedRect(target, 6, 6);
    painter.setClipPath(clip);
    painter.drawImage(target, image_);
}

// --- DeviceScreenSection

DeviceScreenSection::DeviceScreenSection(const DeviceState& fields, SnapshotCapture& snapshots,
                                         QWidget* parent)
    : FormSection(QStringLiteral("Device Screen"), parent), fields_(fields), snapshots_(snapshots) {
    setFooter(QStringLiteral(
        "The pixels come from the device's frame buffer, so this is what the panel was sent, "
        "not what the computer thinks it sent. From a terminal: tarn snapshot shot.png"));
    picture_ = new SnapshotPicture(this);
    addRow(picture_);

    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    status_ = new QLabel(row);
    setTextColor(*status_, secondaryLabelColor);
    error_ = new WarningLine(row);
    progress_ = new QProgressBar(row);
    // The bar counts in thousandths, matching the factor of 1000 in refresh().
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(120);
    layout->addWidget(status_);
    layout->addWidget(error_);
    layout->addWidget(progress_);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    copy_ = new QPushButton(QStringLiteral("Copy"), row);
    save_ = new QPushButton(QStringLiteral("Save\u2026"), row);
    capture_ = new QPushButton(QStringLiteral("Capture"), row);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addWidget(capture_);
    layout->addLayout(buttons);
    addRow(row);

    connect(copy_, &QPushButton::clicked, this, [this] { copySnapshot(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveSnapshot(); });
    connect(capture_, &QPushButton::clicked, this, [this] {
        // The pane follows the capture through the capture's fields only.
        snapshots_.capture([](const SnapshotResult&) {});
    });
    // The dialog returns an empty path when cancelled, which becomes no value, so saveSnapshot()
    // can stop without a message. setChooseSavePath() replaces this default.
    chooseSavePath_ = [](QWidget& parent, const QString& name) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(&parent, QStringLiteral("Save"), name,
                                                          QStringLiteral("PNG image (*.png)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    // Comes last because refresh() touches every widget created above.
    refresh();
}

DeviceScreenSection::~DeviceScreenSection() = default;

// Brings the section in line with the capture's fields and can be called at any time. The picture
// is rebuilt only for a different snapshot, told by date, packed size, width and height instead of
// comparing pixels, because this also runs on each progress step.
void DeviceScreenSection::refresh() {
    const auto& fields = fields_;
    const SnapshotCapture::Fields& capture = snapshots_.fields();
    const auto& snapshot = capture.snapshot;
    if (!snapshot) {
        if (shown_) {
            shown_.reset();
            picture_->setImage({});
        }
    } else if (!shown_ || shown_->date != snapshot->date ||
               shown_->packedBytes != snapshot->packedBytes || shown_->width != snapshot->width ||
               shown_->height != snapshot->height) {
        // A copy of the snapshot, so that Copy and Save keep acting on what is drawn while the
        // capture's own fields move on.
        shown_ = std::make_unique<DeviceSnapshot>(*snapshot);
        picture_->setImage(imageOf(*shown_));
        picture_->setAccessibleName(
            QStringLiteral("The device's screen at ") +
            QLocale().toString(localDateTime(shown_->date).time(), QLocale::ShortFormat));
    }
    // Hidden also when a snapshot exists but imageOf() refused its size.
    picture_->setVisible(!picture_->image().isNull());

    // The status has a single kind at a time, so the bar, the error and the text take turns. The
    // bar scales its fraction: 0.25 becomes 250.
    const auto status = captureStatus(capture.progress, capture.error, shown_ != nullptr);
    progress_->setVisible(status.kind == CaptureStatus::Kind::progress);
    progress_->setValue(static_cast<int>(status.progress * 1000));
    error_->setMessage(status.kind == CaptureStatus::Kind::error ? qs(status.error) : QString());
    status_->setVisible(status.kind == CaptureStatus::Kind::nothingCaptured ||
                        status.kind == CaptureStatus::Kind::captured);
    if (status.kind == CaptureStatus::Kind::nothingCaptured)
        setTextIfChanged(*status_, QStringLiteral("Nothing captured yet"));
    else if (status.kind == CaptureStatus::Kind::captured)
        setTextIfChanged(*status_, timeOfDayText(shown_->date) + QStringLiteral(" \u00b7 ") +
                                       byteCount(shown_->packedBytes, QLocale::DataSizeSIFormat) +
                                       QStringLiteral(" over USB"));

    const auto buttons = captureButtons(fields.state, shown_ != nullptr, capture.progress);
    copy_->setVisible(buttons.showsCopyAndSave);
    save_->setVisible(buttons.showsCopyAndSave);
    if (capture_->text() != qs(buttons.captureTitle)) capture_->setText(qs(buttons.captureTitle));
    capture_->setEnabled(buttons.captureEnabled);
}

// Encodes afresh on each call. No value means that nothing is shown or the encoding failed, and
// both callers then do nothing. The QByteArray copies the bytes, since png ends with this
// function.
std::optional<QByteArray> DeviceScreenSection::pngData() const {
    if (!shown_) return std::nullopt;
    QtPngEncoder encoder;
    auto png = shown_->pngData(encoder);
    if (!png) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(png->data()),
                      static_cast<qsizetype>(png->size()));
}

void DeviceScreenSection::copySnapshot() {
    auto png = pngData();
    if (!png) return;
    // The clipboard takes ownership of the mime data, so it isn't deleted here.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), *png);
    QApplication::clipboard()->setMimeData(mime);
}

void DeviceScreenSection::saveSnapshot() {
    // Encoded before the dialog opens: events still run while it is up, and a new capture could
    // replace shown_ in the meantime.
    auto png = pngData();
    if (!png) return;
    const auto path = chooseSavePath_(*this, qs(SnapshotCapture::fileName(shown_->date)));
    if (!path) return;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed save
    // leaves an existing file as it was. A short write counts as a failure too.
    QSaveFile file(*path);
    if (file.open(QIODevice::WriteOnly) && file.write(*png) == png->size() && file.commit()) return;
    QMessageBox::critical(this, QStringLiteral("Save"),
                          QStringLiteral("The file \u201c%1\u201d couldn't be saved: %2")
                              .arg(QFileInfo(*path).fileName(), file.errorString()));
}

// --- DiagnosticsView

DiagnosticsView::DiagnosticsView(DeviceManager& manager, QWidget* parent)
    : FormPage(parent), manager_(manager) {
    FormSection& connection = addSection(QStringLiteral("Connection"));
    auto addRow = [&](const char* label) {
        auto* value = new QLabel(this);
        connection.addRow(qs(label), value);
        // The label's parent after addRow() is taken as the whole row, so hiding it hides the
        // caption along with the value.
        return Row{value->parentWidget(), value};
    };
    status_ = addRow("Status");
    firmware_ = addRow("Firmware");
    protocol_ = addRow("Protocol");
    panel_ = addRow("Panel");
    psram_ = addRow("PSRAM");
    port_ = addRow("Port");
    QFont callout = monospacedFont();
    port_.value->setFont(callout);
    port_.value->setTextInteractionFlags(Qt::TextSelectableByMouse);

    screen_ = new DeviceScreenSection(manager_.fields(), manager_.snapshots(), widget());
    // Goes in before the layout's last item, which stays at the end. The order of these calls is
    // the order on the page, so this has to come between the Connection and Events sections.
    static_cast<QVBoxLayout*>(widget()->layout())
        ->insertWidget(widget()->layout()->count() - 1, screen_);

    FormSection& events = addSection(QStringLiteral("Events"));
    events.setFooter(QStringLiteral(
        "What the app did or noticed, and the device's warnings and errors, kept apart from the "
        "frame traffic below."));
    noEvents_ = secondaryLabel(QStringLiteral("No events yet."));
    events.addRow(noEvents_);
    // The model calls this for every read instead of holding a copy, so it sees the log as it is
    // at that moment.
    eventModel_ = new LogListModel(
        [this]() -> const std::deque<LogEntry>& { return manager_.diagnostics().events(); }, this);
    events_ = makeList(eventModel_);
    events_->setAccessibleName(QStringLiteral("Events"));
    events.addRow(events_);

    FormSection& log = addSection();
    auto* header = new QWidget(&log);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Frame Log"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    clear_ = new QPushButton(symbolIcon("trash"), QStringLiteral("Clear"), header);
    clear_->setToolTip(QStringLiteral("Empty the events and the frame log"));
    copyReport_ =
        new QPushButton(symbolIcon("doc.on.doc"), QStringLiteral("Copy Diagnostics"), header);
    copyReport_->setToolTip(QStringLiteral(
        "Copy the app and device versions, the connection, the events and the frame log, for a "
        "bug report"));
    headerLayout->addWidget(clear_);
    headerLayout->addWidget(copyReport_);
    // This section was added without a title; its heading is this widget at the top, which has
    // room for the two buttons.
    static_cast<QVBoxLayout*>(log.layout())->insertWidget(0, header);
    nothingLogged_ = secondaryLabel(QStringLiteral("Nothing logged yet."));
    log.addRow(nothingLogged_);
    trafficModel_ = new LogListModel(
        [this]() -> const std::deque<LogEntry>& { return manager_.diagnostics().traffic(); }, this);
    traffic_ = makeList(trafficModel_);
    traffic_->setAccessibleName(QStringLiteral("Frame Log"));
    log.addRow(traffic_);

    // Only asks the manager to clear; the lists, the placeholder texts and this button change in
    // the next refresh().
    connect(clear_, &QPushButton::clicked, this, [this] { manager_.clearDiagnostics(); });
    connect(copyReport_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(report()); });

    // The manager's signal covers the whole pane, while the capture's signal updates only the
    // screen section and leaves the log lists alone.
    changed_ = manager_.fields().onChange.connect([this] { refresh(); });
    snapshotChanged_ = manager_.snapshots().onChange.connect([this] { screen_->refresh(); });
    refresh();
}

DiagnosticsView::~DiagnosticsView() = default;

// A view owns neither its model nor its delegate, so each has a QObject parent: the pane for the
// model, the list for the delegate.
QListView* DiagnosticsView::makeList(LogListModel* model) {
    auto* list = new QListView(this);
    list->setModel(model);
    list->setItemDelegate(new LogRow(list));
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form scrolls; each list is as tall as its lines.
    auto fit = [this, list] { fitList(*list); };
    connect(model, &QAbstractItemModel::rowsInserted, list, fit);
    connect(model, &QAbstractItemModel::rowsRemoved, list, fit);
    connect(model, &QAbstractItemModel::modelReset, list, fit);
    // The model filled its rows in its constructor, before these signals were connected, so the
    // first fit is made by hand.
    fitList(*list);
    return list;
}

// Makes the list exactly as tall as its rows. With a font height of 16, 10 rows need 10 * (16 + 6)
// = 220 plus the frame on both sides. An empty list is hidden, leaving its place to the
// placeholder text.
void DiagnosticsView::fitList(QListView& list) {
    const int rows = list.model()->rowCount();
    const int rowHeight = QFontMetrics(monospacedFont()).height() + 6;
    list.setFixedHeight(rows * rowHeight + 2 * list.frameWidth());
    list.setVisible(rows > 0);
}

QList<QPair<QString, QString>> DiagnosticsView::connectionRows() const {
    QList<QPair<QString, QString>> rows;
    for (const Row* row : {&status_, &firmware_, &protocol_, &panel_, &psram_, &port_}) {
        // isHidden() tells whether the row itself was hidden, so the result is right even while
        // the pane is not on screen; isVisible() would then be false for each row.
        if (row->row->isHidden()) continue;
        // Takes the first label found in the row as the caption, so the caption has to come before
        // the value among the row's children.
        const auto* label = row->row->findChild<QLabel*>();
        rows.append({label->text(), row->value->text()});
    }
    return rows;
}

void DiagnosticsView::refresh() {
    const ConnectionState& state = manager_.state();
    setTextIfChanged(*status_.value, qs(connectionSummary(state)));
    const auto* connected = std::get_if<ConnectionState::Connected>(&state.value);
    // Without a connection only the status row remains. The hidden rows keep their old texts,
    // which are overwritten below on the next connection before anything is painted.
    for (const Row* row : {&firmware_, &protocol_, &panel_, &psram_, &port_})
        row->row->setVisible(connected != nullptr);
    if (connected) {
        const auto& hello = connected->hello;
        setTextIfChanged(*firmware_.value, qs(hello.fw));
        setTextIfChanged(*protocol_.value, QLocale().toString(hello.pv));
        setTextIfChanged(*panel_.value, QStringLiteral("%1 \u00d7 %2").arg(hello.pw).arg(hello.ph));
        setTextIfChanged(*psram_.value, byteCount(hello.psram, QLocale::DataSizeTraditionalFormat));
        setTextIfChanged(*port_.value, qs(connected->path));
    }

    screen_->refresh();
    // Must follow each change of the log: until then the models count the old rows. Their row
    // signals resize the lists through fitList().
    eventModel_->sync();
    trafficModel_->sync();
    const auto& log = manager_.diagnostics();
    noEvents_->setVisible(log.events().empty());
    nothingLogged_->setVisible(log.traffic().empty());
    clear_->setEnabled(canClearDiagnostics(log));
}

// Reads the manager directly, not the widgets, so the report has full log lines even where the
// lists cut them, and its time is that of the call.
QString DiagnosticsView::report() const {
    const std::string system = QSysInfo::prettyProductName().toStdString();
    const std::string zone = currentZone();
    return qs(diagnosticsReport({appDisplayName(), BuildInfo::current(), system,
                                 std::chrono::system_clock::now(), zone, manager_.state(),
                                 manager_.diagnostics()}));
}

}  // namespace tarn
