/*
 * Lays out three form sections, for the login item, for updates and for reporting, and keeps the
 * first two in step with what LoginItem and AppUpdater report. A click on their toggles is written
 * to the model, then the toggle is set again from what the model says. The same showLoginItem()
 * and showUpdater() also run on each model's onChange, and they block the toggles' signals so that
 * showing a state never writes it back. The reporting toggle is loaded once and only writes after
 * that.
 */
#include "app/general_settings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/app_updater.h"
#include "app/login_item.h"
#include "base/telemetry.h"
#include "device/build_info.h"
#include "platform/linux/qt_text.h"
#include "platform/login_item_service.h"
#include "views/pane_kit.h"

namespace tarn {

GeneralSettings::GeneralSettings(AppUpdater& updater, LoginItemService& loginItems,
                                 const BuildInfo& build, QWidget* parent)
    : QWidget(parent), updater_(updater), loginItem_(std::make_unique<LoginItem>(loginItems)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto* login = new FormSection({}, this);
    login_ = new QCheckBox(QStringLiteral("Open Tarn at login"), this);
    // A failed attempt that ends with the same state and the same failure text sends no onChange,
    // since LoginItem notifies only on a difference. Without the direct showLoginItem() the box
    // would then stay ticked although registering failed again.
    connect(login_, &QCheckBox::toggled, this, [this](bool on) {
        loginItem_->setEnabled(on);
        // The toggle shows what the system reports, whatever was asked.
        showLoginItem();
    });
    login->addRow(login_);
    approval_ = new QWidget(this);
    auto* approvalLayout = new QHBoxLayout(approval_);
    approvalLayout->setContentsMargins(0, 0, 0, 0);
    auto* waiting = new WarningLine(approval_);
    waiting->setMessage(QStringLiteral("Waiting to be allowed"));
    approvalLayout->addWidget(waiting, 1);
    openLoginItems_ = new QPushButton(QStringLiteral("Open Login Items\u2026"), approval_);
    // Captures the service by reference, as LoginItem does too, so the service must outlive this
    // widget.
    connect(openLoginItems_, &QPushButton::clicked, this,
            [&loginItems] { loginItems.openLoginItemsSettings(); });
    approvalLayout->addWidget(openLoginItems_);
    login->addRow(approval_);
    failure_ = failureLabel(this);
    login->addRow(failure_);
    loginSection_ = login;
    // Assumes a tray until told otherwise; needs loginSection_, which is set just above.
    setTrayShown(true);
    layout->addWidget(login);

    auto* updates = new FormSection({}, this);
    auto* versionStack = new QWidget(this);
    auto* versionLayout = new QHBoxLayout(versionStack);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->setSpacing(10);
    version_ = new QLabel(qs(build.settingsLine()), versionStack);
    version_->setTextFormat(Qt::PlainText);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    versionLayout->addWidget(version_, 0, Qt::AlignVCenter);
    checkNow_ = new QPushButton(QStringLiteral("Check Now"), versionStack);
    connect(checkNow_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    versionLayout->addWidget(checkNow_, 0, Qt::AlignVCenter);
    updates->addRow(QStringLiteral("Version"), versionStack);
    // Created even when it isn't added to the section: showUpdater() and automaticChecksToggle()
    // dereference it in either case.
    automatic_ = new QCheckBox(QStringLiteral("Check for updates automatically"), this);
    connect(automatic_, &QCheckBox::toggled, this, [this](bool on) {
        updater_.setChecksAutomatically(on);
        showUpdater();
    });
    // An updater that never checks on its own has nothing for the toggle to switch.
    if (updater_.offersAutomaticChecks())
        updates->addRow(automatic_);
    else
        automatic_->hide();
    // Where the package manager installs updates, Tarn asks nothing.
    updates->setFooter(updater_.offersAutomaticChecks()
                           ? QStringLiteral("Tarn asks before installing an update.")
                           : QStringLiteral("Updates come from your system's package manager, "
                                            "which installs them."));
    layout->addWidget(updates);

    auto* reporting = new FormSection({}, this);
    reporting_ = new QCheckBox(QStringLiteral("Send crash reports and usage data"), this);
    // Set before the connection is made, so loading the stored value doesn't write it again.
    reporting_->setChecked(Telemetry::isEnabled());
    connect(reporting_, &QCheckBox::toggled, this, [](bool on) { Telemetry::setEnabled(on); });
    reporting->addRow(reporting_);
    reporting->setFooter(QStringLiteral(
        "Crashes, freezes and which kinds of keys get used, to find and fix bugs. Nothing you "
        "enter in Tarn is sent: no key labels or text, no screen files, and web addresses only "
        "without their query."));
    layout->addWidget(reporting);
    layout->addStretch(1);

    connections_.push_back(loginItem_->onChange.connect([this] { showLoginItem(); }));
    connections_.push_back(updater_.onChange.connect([this] { showUpdater(); }));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // A hidden tab is skipped because showEvent() reads the status again when it
                // appears.
                if (state == Qt::ApplicationActive && isVisible()) loginItem_->refresh();
            });
    // Fills in the first state: LoginItem read the status in its constructor, before anything was
    // connected to its onChange.
    showLoginItem();
    showUpdater();
}

// Defined here, where LoginItem is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
GeneralSettings::~GeneralSettings() = default;

void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Approval or removal may have happened outside the app.
    loginItem_->refresh();
}

QLabel& GeneralSettings::closingText() const {
    return loginSection_->footer();
}

void GeneralSettings::setTrayShown(bool shown) {
    loginSection_->setFooter(
        shown ? QStringLiteral("The device only works while Tarn is running. Closing the window "
                               "leaves it running in the system tray.")
              : QStringLiteral("The device only works while Tarn is running. Closing the window "
                               "leaves it running; open Tarn again to show the window."));
}

void GeneralSettings::showLoginItem() {
    {
        // Without the blocker setChecked() would emit toggled, and a status read from the system
        // would come back as a register or unregister call.
        const QSignalBlocker blocker(login_);
        login_->setChecked(loginItem_->isEnabled());
    }
    approval_->setVisible(loginItem_->needsApproval());
    const auto& failure = loginItem_->failure();
    failure_->setText(failure ? qs(*failure) : QString());
    failure_->setVisible(failure.has_value());
}

void GeneralSettings::showUpdater() {
    checkNow_->setEnabled(updater_.canCheckForUpdates());
    // Keeps setChecked() from calling setChecksAutomatically() through the toggled handler, which
    // would also run this method again.
    const QSignalBlocker blocker(automatic_);
    automatic_->setChecked(updater_.checksAutomatically());
}

}  // namespace tarn
