#pragma once
// The review sheet: what a screen runs (commands, web requests, button
// actions), and "Allow" or "Revoke". Approval goes only through the trust.
// Its heading, explanation and buttons switch as soon as the approval changes;
// "Allow" (Return) approves, "Revoke" revokes, each then closes the sheet;
// "Done", "Cancel" and Escape only close it. It opens on the list of what the
// screen runs, read entry by entry.
#include <QDialog>

#include "base/signal.h"
#include "screens/custom_screen.h"

class QLabel;
class QPushButton;
class QListWidget;

namespace tarn {

class ScreenTrust;

class ScreenPermissionsSheet : public QDialog {
public:
    ScreenPermissionsSheet(CustomScreen screen, ScreenTrust& trust, QWidget* parent = nullptr);

    void refresh();

    QLabel& titleLabel() const { return *title_; }
    QLabel& explanation() const { return *explanation_; }
    QListWidget& list() const { return *list_; }
    QPushButton& revokeButton() const { return *revoke_; }
    QPushButton& doneButton() const { return *done_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& allowButton() const { return *allow_; }

private:
    CustomScreen screen_;
    ScreenTrust& trust_;
    QLabel* title_;
    QLabel* explanation_;
    QListWidget* list_;
    QPushButton* revoke_;
    QPushButton* done_;
    QPushButton* cancel_;
    QPushButton* allow_;
    Connection approvalsChanged_;
};

}  // namespace tarn
