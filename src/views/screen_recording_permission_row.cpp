#include "views/screen_recording_permission_row.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/screenshot_tool.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {

ScreenRecordingPermissionRow::ScreenRecordingPermissionRow(ScreenshotTool& screenshots,
                                                           QWidget* parent)
    : QWidget(parent), screenshots_(screenshots) {
    // The status and its button; the host's form row gives it its title.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QHBoxLayout;
    label->setSpacing(4);
    statusIcon_ = new QLabel(this);
    statusText_ = new QLabel(this);
    // Wraps in a narrow column rather than widening it.
    statusText_->setWordWrap(true);
    label->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    label->addWidget(statusText_, 1);
    layout->addLayout(label, 1);
    allow_ = new QPushButton(QStringLiteral("Allow…"), this);
    layout->addWidget(allow_, 0, Qt::AlignVCenter);
    connect(allow_, &QPushButton::clicked, this, [this] { requestAccess(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) setAccess(screenshots_.mayCapture());
            });
    setAccess(screenshots_.mayCapture());
}

void ScreenRecordingPermissionRow::requestAccess() {
    // The desktop answers in its own time; what it allows shows on the next
    // activation.
    screenshots_.requestCaptureAccess();
    setAccess(screenshots_.mayCapture());
}

void ScreenRecordingPermissionRow::setAccess(bool hasAccess) {
    hasAccess_ = hasAccess;
    const int side = statusText_->fontMetrics().height();
    setTextColor(*statusText_,
                 hasAccess ? PaletteColor(secondaryLabelColor) : fixedColor(kWarningOrange));
    // Linux asks through the desktop's screenshot portal.
    statusText_->setText(hasAccess ? QStringLiteral("Screenshot portal allowed")
                                   : QStringLiteral("Screenshot portal needed"));
    setSymbolPixmap(*statusIcon_,
                    hasAccess ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", side);
    allow_->setVisible(!hasAccess);
}

}  // namespace tarn
