/*
 * Builds a settings page of three sections: Teams access, the command-line tool and the trusted
 * screens. The constructor makes the widgets, connects to the call and screen stores, then fills
 * in the first state through the same functions that later changes call. The tool button first
 * tries without extra rights; if those are needed, a chain of commands runs in the background.
 * While it does, running_ blocks a second action and a new reading of the status. The ways out of
 * a tool action lead through endToolAction, which frees the button and reads the status again.
 */
#include "app/advanced_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/advanced_settings_content.h"
#include "media/teams_call.h"
#include "platform/linux/qt_text.h"
#include "platform/process_runner.h"
#include "screens/custom_screen_store.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// A title with a second line beneath it in the secondary colour, at the
// leading edge of a row whose trailing edge holds the controls.
struct AdvancedTitledRow {
    QLabel* title;
    QLabel* second;
    // The row's own layout: what is added to it lands after the texts.
    QHBoxLayout* trailing;
};

AdvancedTitledRow advancedTitledRow(QWidget* row, const QString& title) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, row);
    // Titles can come from screens, so markup in one is shown as typed.
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    QLabel* second = secondaryLabel({}, row);
    texts->addWidget(second);
    // The stretch gives the texts all spare width, which pushes the controls added later to the
    // trailing edge.
    layout->addLayout(texts, 1);
    return {titleLabel, second, layout};
}

// A row's button read with its row's title, "Install…" of "tarn command" as
// "Install tarn command…": a screen reader need not follow the label's
// relation to tell two of them apart.
QString rowButtonName(QString button, const QString& row) {
    // The ellipsis moves to the end of the whole name; without one, "Revoke" of "Home" is simply
    // "Revoke Home".
    const bool more = button.endsWith(QChar(0x2026));
    if (more) button.chop(1);
    return button + QLatin1Char(' ') + row + (more ? QString(QChar(0x2026)) : QString());
}

// As tall as its whole form at the width it is given: the settings window
// takes the height of the tab shown, and this tab needs no scrolling there.
class AdvancedFormPage : public FormPage {
public:
    AdvancedFormPage(QWidget* parent) : FormPage(parent) {
        // sizePolicy() returns a copy, so the changed policy has to be set again.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The scroll area keeps its form's changes to itself.
        widget()->installEventFilter(this);
    }
    // Takes the form's preferred width and derives the height from it, so both belong together.
    QSize sizeHint() const override {
        const int width = widget()->sizeHint().width();
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    // Measured beside a scroll bar, so that one shown while the window
    // settles never leaves the form a line short.
    int heightForWidth(int width) const override {
        const QWidget& form = *widget();
        // With a width of 500 and a scroll bar of 14, the form is measured at 486. Text wraps
        // sooner there, so the height errs on the tall side.
        const int room = width - verticalScrollBar()->sizeHint().width();
        // A form whose height does not depend on its width answers through its size hint instead.
        return form.hasHeightForWidth() ? form.heightForWidth(room) : form.sizeHint().height();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // updateGeometry makes the layout around the page ask for its size again, for instance
        // when the failure label appears. The event still goes on to the base class.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return FormPage::eventFilter(watched, event);
    }
};


}  // namespace

AdvancedSettings::AdvancedSettings(TeamsCall& teamsCall, CustomScreenStore& screens,
                                   ProcessRunner& processes, CommandLineToolInstaller installer,
                                   QWidget* parent)
    : QWidget(parent),
      teamsCall_(teamsCall),
      screens_(screens),
      processes_(processes),
      installer_(std::move(installer)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new AdvancedFormPage(this);
    layout->addWidget(page);

    // Microsoft Teams
    FormSection& teams = page->addSection(QStringLiteral("Microsoft Teams"));
    auto* teamsRow = new QWidget(this);
    const AdvancedTitledRow teamsParts =
        advancedTitledRow(teamsRow, QStringLiteral("Accessibility"));
    accessibilityDetail_ = teamsParts.second;
    // Holds the mark and its text together, so refreshAccessibility can swap the pair for the
    // Allow button in one step.
    allowed_ = new QWidget(teamsRow);
    auto* allowedLayout = new QHBoxLayout(allowed_);
    allowedLayout->setContentsMargins(0, 0, 0, 0);
    allowedLayout->setSpacing(4);
    auto* check = new QLabel(allowed_);
    // The mark is as tall as a line of text.
    const int side = fontMetrics().height();
    check->setPixmap(tintedSymbol("checkmark.circle.fill", side, kSuccessGreen));
    allowedLayout->addWidget(check);
    auto* allowedText = new QLabel(QStringLiteral("Allowed"), allowed_);
    setTextColor(*allowedText, kSuccessGreen);
    allowedLayout->addWidget(allowedText);
    teamsParts.trailing->addWidget(allowed_);
    allowButton_ = new QPushButton(QStringLiteral("Allow…"), teamsRow);
    // There is no settings page of the desktop to open: the answer is all.
    connect(allowButton_, &QPushButton::clicked, this, [this] { teamsCall_.requestTrust(); });
    teamsParts.trailing->addWidget(allowButton_);
    teamsParts.title->setBuddy(allowButton_);
    allowButton_->setAccessibleName(rowButtonName(allowButton_->text(), teamsParts.title->text()));
    teams.addRow(teamsRow);
    teams.setFooter(QStringLiteral(
        "Tarn reads Teams' mute, camera and hand buttons and presses them for you, with Teams in "
        "the background. It only looks while an app is using your microphone."));

    // Command-Line Tool
    FormSection& tool = page->addSection(QStringLiteral("Command-Line Tool"));
    auto* toolRow = new QWidget(this);
    const AdvancedTitledRow toolParts = advancedTitledRow(toolRow, QStringLiteral("tarn command"));
    toolStatus_ = toolParts.second;
    // Made without a label: readToolStatus sets it, and with it what a click does.
    toolButton_ = new QPushButton(toolRow);
    connect(toolButton_, &QPushButton::clicked, this, [this] { runToolAction(); });
    toolParts.trailing->addWidget(toolButton_);
    toolParts.title->setBuddy(toolButton_);
    // Kept because the button's accessible name is built from this title each time its label
    // changes.
    toolTitle_ = toolParts.title;
    tool.addRow(toolRow);
    toolFailure_ = failureLabel(this);
    toolFailure_->hide();
    tool.addRow(toolFailure_);
    // Markdown sets the commands in backquotes as code.
    tool.footer().setTextFormat(Qt::MarkdownText);
    tool.setFooter(QStringLiteral(
        "`tarn notify`, `tarn snapshot` and `tarn screen` from any shell. The link points into "
        "this copy of Tarn, so install it again if the app moves."));

    // Trusted Screens
    FormSection& trusted = page->addSection(QStringLiteral("Trusted Screens"));
    noTrusted_ =
        secondaryLabel(QStringLiteral("No screen file has been allowed to do anything."), this);
    trusted.addRow(noTrusted_);
    trustedList_ = new QWidget(this);
    trustedLayout_ = new QVBoxLayout(trustedList_);
    trustedLayout_->setContentsMargins(0, 0, 0, 0);
    trustedLayout_->setSpacing(8);
    trusted.addRow(trustedList_);
    trusted.setFooter(
        QStringLiteral("A revoked page leaves the device until it is allowed again in Custom "
                       "Screens."));

    connections_.push_back(teamsCall_.onAnyChange.connect([this] { refreshAccessibility(); }));
    // The rows are made from both the approvals and the screens, so a change in either one
    // rebuilds them.
    auto followScreens = [this] { refreshTrustedScreens(); };
    connections_.push_back(screens_.trust().onChange.connect(followScreens));
    connections_.push_back(screens_.onAnyChange.connect(followScreens));
    // The connections report later changes alone, so the present state is read once here.
    refreshAccessibility();
    readToolStatus();
    refreshTrustedScreens();
}

AdvancedSettings::~AdvancedSettings() = default;

void AdvancedSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing here watches the link on disk, so it is read again whenever the tab appears. During
    // a run this is left out, since endToolAction reads it at the end.
    if (!running_) readToolStatus();
}

void AdvancedSettings::refreshAccessibility() {
    accessibilityDetail_->setText(qs(tarn::accessibilityDetail(teamsCall_.state.inCall)));
    // Exactly one of the two is shown: the mark when trusted, the button when not.
    allowed_->setVisible(teamsCall_.isTrusted);
    allowButton_->setVisible(!teamsCall_.isTrusted);
}

void AdvancedSettings::readToolStatus() {
    const CommandLineToolRow row = commandLineToolRow(installer_.status(), installer_.linkPath());
    toolStatus_->setText(qs(row.statusText));
    toolButton_->setText(qs(row.button));
    toolButton_->setAccessibleName(rowButtonName(toolButton_->text(), toolTitle_->text()));
    // A click does what the label promised when it was last read, even if the link has changed
    // since.
    buttonInstalls_ = row.installs;
}

void AdvancedSettings::runToolAction() {
    // The button is disabled during a run too, but this also stops a call that comes another way.
    if (running_) return;
    toolFailure_->clear();
    toolFailure_->hide();
    const bool install = buttonInstalls_;
    // The first try is made with the user's own rights. Success and failures of other kinds end
    // here; just needsAdministrator goes on to the privileged commands.
    const auto error = install ? installer_.install() : installer_.uninstall();
    if (!error) return endToolAction(std::nullopt);
    if (error->kind != CommandLineToolInstaller::InstallError::Kind::needsAdministrator)
        return endToolAction(error->description());
    // Read again just before: only nothing or a link of ours is ever touched.
    auto commands = installer_.privilegedCommands(install);
    if (!commands) return endToolAction(commands.error().description());
    // Set before the first command starts, because runPrivileged may end the action at once, and
    // endToolAction has to be the last to write the flag.
    running_ = true;
    toolButton_->setEnabled(false);
    runPrivileged(std::move(commands).value());
}

// One command after another, each waited for off the main thread, so the
// link to the device keeps going while the password dialog is up.
void AdvancedSettings::runPrivileged(std::vector<CommandLineToolInstaller::Command> commands) {
    // The end of the chain: no command is left, so all of them succeeded.
    if (commands.empty()) return endToolAction(std::nullopt);
    CommandLineToolInstaller::Command command = std::move(commands.front());
    commands.erase(commands.begin());
    ProcessRequest request;
    // Each command needs at least the program as its first element; the rest become its arguments.
    request.program = command.front();
    request.arguments.assign(command.begin() + 1, command.end());
    request.outputLimit = 64 * 1024;
    // The callback owns the commands still to run. With two, the first call runs one and carries
    // the other, the callback starts that with an empty rest, and the next callback ends the
    // action.
    auto started = processes_.run(std::move(request),
                                  [this, rest = std::move(commands)](ProcessResult result) mutable {
                                      // One failure drops the commands after it, so a later step
                                      // never runs on a half-done one.
                                      if (!result.succeeded())
                                          return endToolAction(privilegedRunFailure(result));
                                      runPrivileged(std::move(rest));
                                  });
    if (!started) return endToolAction(std::string(kLinkNotMade));
    privilegedRun_ = std::move(started).value();
}

void AdvancedSettings::endToolAction(std::optional<std::string> failure) {
    // Cleared on success and failure alike, or the button would stay dead.
    running_ = false;
    toolButton_->setEnabled(true);
    toolFailure_->setText(failure ? qs(*failure) : QString());
    toolFailure_->setVisible(failure.has_value());
    // Read after a failure too, since earlier commands of the chain may already have changed the
    // link.
    readToolStatus();
}

void AdvancedSettings::refreshTrustedScreens() {
    std::vector<TrustedScreenRow> rows = trustedScreenRows(screens_.trust().approved(), screens_);
    noTrusted_->setVisible(rows.empty());
    trustedList_->setVisible(!rows.empty());
    // Unchanged rows keep their widgets, and with them the keyboard focus. The first call with
    // nothing approved also returns here, after the placeholder has been shown.
    if (rows == trustedShown_) return;
    trustedShown_ = std::move(rows);
    // A row may be the one whose Revoke is being handled: it goes later.
    for (const TrustedRowWidgets& shown : trustedWidgets_) {
        // The button's parent is the whole line, so removing that takes title, details and button
        // along.
        QWidget* line = shown.revoke->parentWidget();
        // Hidden and out of the layout at once, because deleteLater leaves the line alive until
        // the event loop runs again.
        line->hide();
        trustedLayout_->removeWidget(line);
        line->deleteLater();
    }
    // Drops the pointers before the widgets behind them are deleted.
    trustedWidgets_.clear();
    for (const TrustedScreenRow& row : trustedShown_) {
        auto* line = new QWidget(trustedList_);
        const AdvancedTitledRow parts = advancedTitledRow(line, qs(row.title));
        QLabel* details = parts.second;
        details->setText(qs(row.details));
        // An empty second line would still take up height.
        details->setVisible(!row.details.empty());
        auto* revoke = new QPushButton(QStringLiteral("Revoke"), line);
        // Read with the screen it revokes.
        parts.title->setBuddy(revoke);
        revoke->setAccessibleName(rowButtonName(revoke->text(), parts.title->text()));
        // The identifier is copied into the handler: revoking can lead back into
        // refreshTrustedScreens, which replaces trustedShown_ while the click is still being
        // handled.
        connect(revoke, &QPushButton::clicked, this,
                [this, identifier = row.identifier] { screens_.trust().revoke(identifier); });
        // Keeps the button level with the title when the details make the row taller.
        parts.trailing->addWidget(revoke, 0, Qt::AlignTop);
        trustedLayout_->addWidget(line);
        trustedWidgets_.push_back({parts.title, details, revoke});
    }
}

}  // namespace tarn
