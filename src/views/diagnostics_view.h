#pragma once
// The Diagnostics pane: the state of the device link with the values of the
// device's hello, a capture of the panel's frame buffer that can be copied or
// saved as PNG, the notable events and the frame log (both newest first), and
// buttons that empty the lists and copy a plain-text report. It keeps no data
// of its own and follows the device manager in place: the lists are item
// views over models of the log that take in new lines instead of rebuilding.
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "base/signal.h"
#include "base/uuid.h"
#include "views/pane_kit.h"

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

namespace tarn {

class DeviceManager;
class SnapshotCapture;
struct DeviceState;
struct DeviceSnapshot;
struct LogEntry;

// One list of the log, newest first. sync() compares with the rows shown and
// inserts the lines that arrived and removes those the log dropped; a log
// that was emptied or replaced resets the model.
class LogListModel : public QAbstractListModel {
public:
    explicit LogListModel(std::function<const std::deque<LogEntry>&()> entries,
                          QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const LogEntry* entry(int row) const;
    void sync();

private:
    std::function<const std::deque<LogEntry>&()> entries_;
    int rows_ = 0;
    int hidden_ = 0;  // the newest lines not yet announced as rows
    std::optional<UUID> newest_;
};

// One line of either list: the time of day, the direction mark in a 22-point
// column and the text cut at its end; the full text is the row's tooltip.
class LogRow : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QString timeOfDay(const LogEntry& entry);
};

// The captured panel, each pixel a sharp block, fitted into at most its own
// size and the row's width, in a rounded frame.
class SnapshotPicture : public QWidget {
public:
    explicit SnapshotPicture(QWidget* parent = nullptr);
    void setImage(QImage image);
    const QImage& image() const { return image_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class DeviceScreenSection : public FormSection {
public:
    // Where Save… writes: the user's choice for a proposed name, none when
    // cancelled. The default is the system's save dialog.
    using ChooseSavePath = std::function<std::optional<QString>(QWidget&, const QString& name)>;

    DeviceScreenSection(const DeviceState& fields, SnapshotCapture& snapshots,
                        QWidget* parent = nullptr);
    ~DeviceScreenSection() override;
    void refresh();
    void setChooseSavePath(ChooseSavePath choose) { chooseSavePath_ = std::move(choose); }

    SnapshotPicture& picture() const { return *picture_; }
    QLabel& statusText() const { return *status_; }
    WarningLine& errorLine() const { return *error_; }
    QProgressBar& progressBar() const { return *progress_; }
    QPushButton& copyButton() const { return *copy_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& captureButton() const { return *capture_; }

    void copySnapshot();
    void saveSnapshot();

private:
    std::optional<QByteArray> pngData() const;

    const DeviceState& fields_;
    SnapshotCapture& snapshots_;
    // The snapshot as last drawn: Copy and Save… act on it.
    std::unique_ptr<DeviceSnapshot> shown_;
    ChooseSavePath chooseSavePath_;
    SnapshotPicture* picture_;
    QLabel* status_;
    WarningLine* error_;
    QProgressBar* progress_;
    QPushButton* copy_;
    QPushButton* save_;
    QPushButton* capture_;
};

class DiagnosticsView : public FormPage {
public:
    explicit DiagnosticsView(DeviceManager& manager, QWidget* parent = nullptr);
    ~DiagnosticsView() override;

    // The texts of the Connection section's rows that are shown, in order.
    QList<QPair<QString, QString>> connectionRows() const;
    DeviceScreenSection& screenSection() const { return *screen_; }
    QListView& eventList() const { return *events_; }
    QListView& frameLog() const { return *traffic_; }
    QLabel& noEvents() const { return *noEvents_; }
    QLabel& nothingLogged() const { return *nothingLogged_; }
    QPushButton& clearButton() const { return *clear_; }
    QPushButton& copyDiagnosticsButton() const { return *copyReport_; }

    // The report as "Copy Diagnostics" copies it now.
    QString report() const;

private:
    void refresh();
    QListView* makeList(LogListModel* model);
    void fitList(QListView& list);

    DeviceManager& manager_;
    struct Row {
        QWidget* row;
        QLabel* value;
    };
    Row status_, firmware_, protocol_, panel_, psram_, port_;
    DeviceScreenSection* screen_;
    LogListModel* eventModel_;
    LogListModel* trafficModel_;
    QListView* events_;
    QListView* traffic_;
    QLabel* noEvents_;
    QLabel* nothingLogged_;
    QPushButton* clear_;
    QPushButton* copyReport_;
    Connection changed_;
    Connection snapshotChanged_;
};

}  // namespace tarn
