#pragma once
// The control of the "Permission" row under a Screenshot action: "Screen
// Recording allowed" while the app may capture the screen, else the orange
// "Screen Recording needed" and an "Allow…" button that asks for the right.
// The answer is read when the row is made, after asking, and each time the
// app becomes active, so a right granted in the desktop's settings shows on
// return.
#include <QWidget>

class QLabel;
class QPushButton;

namespace tarn {

class ScreenshotTool;

class ScreenRecordingPermissionRow : public QWidget {
public:
    explicit ScreenRecordingPermissionRow(ScreenshotTool& screenshots, QWidget* parent = nullptr);

    bool hasAccess() const { return hasAccess_; }
    // What "Allow…" does.
    void requestAccess();

    QLabel& statusText() const { return *statusText_; }
    QPushButton& allowButton() const { return *allow_; }

private:
    void setAccess(bool hasAccess);

    ScreenshotTool& screenshots_;
    bool hasAccess_ = false;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QPushButton* allow_;
};

}  // namespace tarn
