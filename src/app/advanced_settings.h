#pragma once
// The settings window's Advanced tab, three sections: "Microsoft Teams" (the
// Accessibility row following the call's trust and whether a call is on),
// "Command-Line Tool" (the tarn link's status with Install…, Replace… or
// Remove; a folder the user may not change goes through pkexec, off the main
// thread, the button disabled until it ends) and "Trusted Screens" (each
// approved screen with its permissions and Revoke). Main thread.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"
#include "cli/command_line_tool_installer.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarn {

class CustomScreenStore;
class ProcessRunner;
class TeamsCall;
struct TrustedScreenRow;

class AdvancedSettings : public QWidget {
public:
    AdvancedSettings(TeamsCall& teamsCall, CustomScreenStore& screens, ProcessRunner& processes,
                     CommandLineToolInstaller installer, QWidget* parent = nullptr);
    ~AdvancedSettings() override;

    QLabel& accessibilityDetail() const { return *accessibilityDetail_; }
    QPushButton& allowButton() const { return *allowButton_; }
    QWidget& allowedLabel() const { return *allowed_; }

    QLabel& toolStatus() const { return *toolStatus_; }
    QPushButton& toolButton() const { return *toolButton_; }
    // Hidden while there is no failure.
    QLabel& toolFailure() const { return *toolFailure_; }
    // Reads what is at the link path again, as when the tab is shown.
    void readToolStatus();

    // Shown while nothing is approved.
    QLabel& noTrustedScreens() const { return *noTrusted_; }
    struct TrustedRowWidgets {
        QLabel* title;
        QLabel* details;  // hidden without details
        QPushButton* revoke;
    };
    const std::vector<TrustedRowWidgets>& trustedRows() const { return trustedWidgets_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshAccessibility();
    void runToolAction();
    void runPrivileged(std::vector<CommandLineToolInstaller::Command> commands);
    void endToolAction(std::optional<std::string> failure);
    void refreshTrustedScreens();

    TeamsCall& teamsCall_;
    CustomScreenStore& screens_;
    ProcessRunner& processes_;
    CommandLineToolInstaller installer_;

    QLabel* accessibilityDetail_ = nullptr;
    QPushButton* allowButton_ = nullptr;
    QWidget* allowed_ = nullptr;

    QLabel* toolTitle_ = nullptr;
    QLabel* toolStatus_ = nullptr;
    QPushButton* toolButton_ = nullptr;
    QLabel* toolFailure_ = nullptr;
    bool buttonInstalls_ = true;
    // The privileged run under way; the button stays disabled meanwhile.
    TaskHandle privilegedRun_;
    bool running_ = false;

    QLabel* noTrusted_ = nullptr;
    QWidget* trustedList_ = nullptr;
    QVBoxLayout* trustedLayout_ = nullptr;
    std::vector<TrustedScreenRow> trustedShown_;
    std::vector<TrustedRowWidgets> trustedWidgets_;

    std::vector<Connection> connections_;
};

}  // namespace tarn
