#pragma once
// The settings window's General tab: opening at login (with the orange row
// while the system waits for approval and the last failure in red), the
// version with "Check Now" and the automatic-check toggle where the updater
// offers automatic checks, and the reporting
// toggle. The login item is read again each time the tab is shown and each
// time the app becomes active while it is shown. The reporting toggle reads
// the setting once, at creation, and writes every change through. Main thread.
#include <QWidget>
#include <memory>
#include <vector>

#include "base/signal.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarn {

class AppUpdater;
class FormSection;
struct BuildInfo;
class LoginItem;
class LoginItemService;

class GeneralSettings : public QWidget {
public:
    GeneralSettings(AppUpdater& updater, LoginItemService& loginItems, const BuildInfo& build,
                    QWidget* parent = nullptr);
    ~GeneralSettings() override;

    LoginItem& loginItem() const { return *loginItem_; }
    QCheckBox& loginToggle() const { return *login_; }
    QWidget& approvalRow() const { return *approval_; }
    QPushButton& openLoginItemsButton() const { return *openLoginItems_; }
    QLabel& failureText() const { return *failure_; }
    QLabel& versionText() const { return *version_; }
    QPushButton& checkNowButton() const { return *checkNow_; }
    QCheckBox& automaticChecksToggle() const { return *automatic_; }
    QCheckBox& reportingToggle() const { return *reporting_; }
    QLabel& closingText() const;
    // What closing the window does depends on whether the desktop has a tray.
    void setTrayShown(bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLoginItem();
    void showUpdater();

    AppUpdater& updater_;
    FormSection* loginSection_ = nullptr;
    std::unique_ptr<LoginItem> loginItem_;
    QCheckBox* login_ = nullptr;
    QWidget* approval_ = nullptr;
    QPushButton* openLoginItems_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* version_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QCheckBox* reporting_ = nullptr;
    std::vector<Connection> connections_;
};

}  // namespace tarn
