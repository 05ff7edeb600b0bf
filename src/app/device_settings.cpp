/*
 * Shows the display and firmware settings and passes the user's changes to the device manager.
 * Slider moves update the percentage at once but reach the manager only after a delay, which each
 * further move restarts. The flip box works through a menu action shared in kind with the Device
 * menu. Everything else flows the other way: signals from the manager's fields, display and
 * firmware all lead to refresh, which corrects the flip box and redraws the firmware part only if
 * its content has changed. The slider is not part of refresh; it takes the manager's level each
 * time the page is shown.
 */
#include "app/device_settings.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>

#include "app/firmware_section.h"
#include "app/menu_actions.h"
#include "device/device_manager.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

constexpr int kProgressSteps = 1000;

// Adding an item to the layout makes the stack its parent, whatever parent it was created with.
QWidget* horizontalStack(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* stack = new QWidget(parent);
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
    return stack;
}


}  // namespace

QString brightnessPercentText(int level, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toStdString().c_str());
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icuLocale, status));
    // If ICU cannot make the format, the number and the locale's percent sign are simply joined.
    if (U_FAILURE(status) || !format) return locale.toString(level) + locale.percent();
    format->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    // A percent format multiplies by 100, so level 45 goes in as 0.45 and comes out as 45 with the
    // locale's sign and spacing.
    format->format(level / 100.0, text);
    // Both string types hold UTF-16, so the units are copied as they are. The length is passed
    // because the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

DeviceSettings::DeviceSettings(DeviceManager& manager, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), manager_(manager), scheduler_(scheduler) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto* panel = new FormSection({}, this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(10, 100);
    slider_->setSingleStep(1);
    slider_->setFixedWidth(220);
    // The first value is set before valueChanged is connected, so building the page starts no
    // brightness task.
    slider_->setValue(brightness_);
    slider_->setAccessibleName(QStringLiteral("Brightness"));
    percent_ = new QLabel(this);
    // Digits of equal width keep the text still while the slider moves.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(percent_->font().pointSizeF());
    percent_->setFont(digits);
    percent_->setFixedWidth(44);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setText(brightnessPercentText(brightness_));
    panel->addRow(QStringLiteral("Brightness"), horizontalStack(this, {slider_, percent_}));
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { setBrightness(value); });

    flipToggle_ = new FlipDisplayToggle(manager_, this);
    flip_ = new QCheckBox(flipToggle_->text(), this);
    flip_->setChecked(manager_.isDisplayFlipped());
    connect(flip_, &QCheckBox::toggled, this, [this](bool checked) {
        // The action is triggered only when it disagrees with the box; triggering it while they
        // agree would turn the display the wrong way.
        if (flipToggle_->isChecked() != checked) flipToggle_->trigger();
    });
    panel->addRow(flip_);
    panel->setFooter(QStringLiteral(
        "Flip Display turns the picture and touch 180\u00b0, for a stand or case that holds Tarn "
        "with its USB port on the other side. Both are set again each time Tarn connects."));
    layout->addWidget(panel);

    firmwareSection_ = new FormSection({}, this);
    firmwareText_ = new QLabel(this);
    update_ = new QPushButton(this);
    connect(update_, &QPushButton::clicked, this, [this] { manager_.firmware().start(); });
    firmwareSection_->addRow(QStringLiteral("Firmware"),
                             horizontalStack(this, {firmwareText_, update_}));

    auto* status = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    progressText_ = new QLabel(status);
    statusLayout->addWidget(progressText_);
    progress_ = new QProgressBar(status);
    progress_->setTextVisible(false);
    statusLayout->addWidget(progress_);
    auto* checkmark = new QLabel(status);
    const int side = fontMetrics().height();
    setSymbolPixmap(*checkmark, "checkmark.circle", side);
    succeededText_ = new QLabel(status);
    succeededText_->setTextFormat(Qt::PlainText);
    setTextColor(*succeededText_, kSuccessGreen);
    succeeded_ = horizontalStack(status, {checkmark, succeededText_});
    succeeded_->layout()->setSpacing(4);
    // The stretch takes up the spare width, keeping the checkmark and its text together at the
    // left.
    static_cast<QHBoxLayout*>(succeeded_->layout())->addStretch(1);
    statusLayout->addWidget(succeeded_);
    failed_ = new WarningLine(status);
    statusLayout->addWidget(failed_);
    firmwareSection_->addRow(status);
    layout->addWidget(firmwareSection_);
    layout->addStretch(1);

    auto follow = [this] { refresh(); };
    connections_.push_back(manager_.fields().onChange.connect(follow));
    connections_.push_back(manager_.display().onChange.connect(follow));
    connections_.push_back(manager_.firmware().onStatusChange.connect(follow));
    refresh();
}

DeviceSettings::~DeviceSettings() = default;

void DeviceSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The change this makes ends at once: the level is the one already set.
    slider_->setValue(manager_.backlightLevel());
}

void DeviceSettings::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A level still waiting for its delay is dropped, not sent, when the page is hidden; the next
    // show puts the slider back to the manager's level.
    brightnessTask_.cancel();
}

void DeviceSettings::setBrightness(int level) {
    brightness_ = level;
    percent_->setText(brightnessPercentText(level));
    // The cancel must come before the comparison. With 50 set, a drag to 70 and back to 50 in time
    // first schedules 70, then cancels it here and returns with nothing to send.
    brightnessTask_.cancel();
    if (level == manager_.backlightLevel()) return;
    // Only the level at which the slider rests for the whole delay is sent, so a drag does not
    // send each value it passes.
    brightnessTask_ =
        scheduler_.after(kBrightnessDelay, [this, level] { manager_.setBacklightLevel(level); });
}

void DeviceSettings::refresh() {
    if (flip_->isChecked() != manager_.isDisplayFlipped()) {
        // Without the blocker, following the manager would emit toggled, and its handler could
        // trigger the flip action in turn.
        const QSignalBlocker blocker(flip_);
        flip_->setChecked(manager_.isDisplayFlipped());
    }
    FirmwareSectionContent content = firmwareSectionContent(
        manager_.state(), manager_.firmware().bundled(), manager_.firmware().status());
    // Signals that change nothing in this section end here. The pointer is empty until the first
    // refresh, so that one always draws.
    if (firmware_ && content == *firmware_) return;
    firmware_ = std::make_unique<FirmwareSectionContent>(std::move(content));
    showFirmware(*firmware_);
}

void DeviceSettings::showFirmware(const FirmwareSectionContent& content) {
    using Status = FirmwareSectionContent::Status;
    firmwareText_->setText(qs(content.firmwareText));
    update_->setVisible(content.updateButton.has_value());
    update_->setText(qs(content.updateButton.value_or("")));

    // Installing and restarting share the bar and its text; the success row and the warning are
    // each tied to one other status.
    const bool showsProgress =
        content.status == Status::progress || content.status == Status::restarting;
    progress_->setVisible(showsProgress);
    progressText_->setVisible(showsProgress);
    if (content.status == Status::progress) {
        // The range is set each time, since an earlier restart may have left it at 0 to 0.
        progress_->setRange(0, kProgressSteps);
        progress_->setValue(static_cast<int>(content.progress * kProgressSteps));
    } else if (content.status == Status::restarting) {
        // A range of nothing makes the bar a busy indicator.
        progress_->setRange(0, 0);
    }
    progressText_->setText(showsProgress ? qs(content.statusText) : QString());
    // Each text is emptied when its status does not apply, so no old message stays behind in a
    // hidden label.
    succeededText_->setText(
        qs(content.status == Status::succeeded ? content.statusText : std::string()));
    succeeded_->setVisible(content.status == Status::succeeded);
    failed_->setMessage(qs(content.status == Status::failed ? content.statusText : std::string()));
    firmwareSection_->setFooter(qs(content.footer));
}

}  // namespace tarn
