#pragma once
// The settings window's Device tab: the brightness slider with its
// percentage, "Flip Display", and the firmware section with its update
// button, status row and footer. The slider reaches the device only once it
// has rested 0.12 s, and never with the level already set; showing the tab
// sets the slider to the stored level, which sends nothing. Everything else
// follows the manager and the firmware updater as they change. Main thread.
#include <QLocale>
#include <QWidget>
#include <memory>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace tarn {

class DeviceManager;
class FlipDisplayToggle;
struct FirmwareSectionContent;
class FormSection;
class WarningLine;

// The level as a percentage in the locale, no fraction digits ("55%" in English).
QString brightnessPercentText(int level, const QLocale& locale = QLocale());

class DeviceSettings : public QWidget {
public:
    static constexpr Duration kBrightnessDelay = std::chrono::milliseconds(120);

    DeviceSettings(DeviceManager& manager, Scheduler& scheduler, QWidget* parent = nullptr);
    ~DeviceSettings() override;

    QSlider& brightnessSlider() const { return *slider_; }
    QLabel& brightnessText() const { return *percent_; }
    QCheckBox& flipDisplay() const { return *flip_; }
    QPushButton& updateButton() const { return *update_; }
    const FirmwareSectionContent& firmwareContent() const { return *firmware_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setBrightness(int level);
    void refresh();
    void showFirmware(const FirmwareSectionContent& content);

    DeviceManager& manager_;
    Scheduler& scheduler_;
    int brightness_ = 100;
    // Replaced at each change of brightness, which cancels the one before.
    TaskHandle brightnessTask_;

    QSlider* slider_ = nullptr;
    QLabel* percent_ = nullptr;
    QCheckBox* flip_ = nullptr;
    FlipDisplayToggle* flipToggle_ = nullptr;
    FormSection* firmwareSection_ = nullptr;
    QLabel* firmwareText_ = nullptr;
    QPushButton* update_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QWidget* succeeded_ = nullptr;
    QLabel* succeededText_ = nullptr;
    WarningLine* failed_ = nullptr;
    // What the firmware section shows; none before the first refresh.
    std::unique_ptr<FirmwareSectionContent> firmware_;
    std::vector<Connection> connections_;
};

}  // namespace tarn
