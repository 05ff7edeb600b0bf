/*
 * Shows a folder's screen files as a two-page stack, a list of rows or an empty state, and carries
 * out what the user asks of them. The operations never touch the rows themselves: they call the
 * store and pass the outcome to setFailure(), while sync() alone adds, drops and orders rows, once
 * at the end of construction and again whenever the store signals a change. Rows are known by file
 * name, and the report behind a name is looked up afresh when a row's menu or open request needs
 * it. Trashing and reviewing go through window-modal dialogs that finish asynchronously, at most
 * one of each kind being tracked at a time.
 */
#include "views/custom_screen_files_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "device/screen_navigator.h"
#include "platform/linux/dbus_file_revealer.h"
#include "platform/linux/qt_text.h"
#include "platform/workspace.h"
#include "views/pane_kit.h"
#include "views/screen_file_row.h"
#include "views/screen_permissions_sheet.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// A toolbar item that opens its menu at once, wherever the toolbar puts it.
class InstantMenuAction : public QWidgetAction {
public:
    InstantMenuAction(const QIcon& icon, const QString& text, QMenu* menu, QObject* parent)
        : QWidgetAction(parent) {
        setIcon(icon);
        setText(text);
        setToolTip(text);
        setMenu(menu);
    }

protected:
    // Called by the container that takes the action, so two containers get two buttons sharing one
    // menu. The icon and texts are copied here, so a later setText() or setIcon() on the action
    // does not reach a button already made.
    QWidget* createWidget(QWidget* parent) override {
        auto* button = new QToolButton(parent);
        button->setIcon(icon());
        button->setText(text());
        button->setToolTip(toolTip());
        button->setAccessibleName(text());
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setMenu(menu());
        return button;
    }
};

QLabel* customScreensNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text stops QLabel from guessing the format and reading something in the text as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(340);
    QFont font = label->font();
    // pointSizeF() is -1 for a font sized in pixels, which must not be scaled; such a font keeps
    // its size. A 10 pt font becomes 9.2 pt.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    setTextColor(*label, tertiaryLabelColor);
    return label;
}

}  // namespace

// The form keeps references to the store, data sources, navigator and workspace, so all four must
// outlive it. A null revealer is replaced by one that works over D-Bus, so revealer_ can be
// dereferenced without a check from here on.
CustomScreenFilesForm::CustomScreenFilesForm(CustomScreenStore& store, ScreenDataSources& data,
                                             ScreenNavigator& navigator, Workspace& workspace,
                                             std::unique_ptr<FileRevealer> revealer,
                                             QWidget* parent)
    : QWidget(parent),
      store_(store),
      data_(data),
      navigator_(navigator),
      workspace_(workspace),
      revealer_(revealer ? std::move(revealer) : std::make_unique<DBusFileRevealer>(workspace)),
      actionHandlers_(std::make_unique<ScreenFileActionHandlers>()) {
    // makeRow() passes these handlers by reference to fileActions(), so they are filled in before
    // the first sync() makes a row. They capture the form, which owns them.
    actionHandlers_->review = [this](const CustomScreen& screen) { review(screen); };
    actionHandlers_->edit = [this](const std::filesystem::path& file) {
        Q_EMIT editRequested(file);
    };
    actionHandlers_->duplicate = [this](const CustomScreenStore::FileReport& report) {
        duplicateFile(report);
    };
    actionHandlers_->trash = [this](const CustomScreenStore::FileReport& report) {
        confirmTrash(report);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    // Empty state.
    emptyPage_ = new QWidget(pages_);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(8);
    // This stretch and the one added after the controls share the spare height, which keeps the
    // empty state vertically centred.
    empty->addStretch(1);
    auto* symbol = new QLabel(emptyPage_);
    setSymbolPixmap(*symbol, "rectangle.on.rectangle", 44, secondaryLabelColor);
    symbol->setAlignment(Qt::AlignHCenter);
    empty->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("No Custom Screens"), emptyPage_);
    QFont large = title->font();
    // Guarded as in customScreensNote(): a pixel-sized font is only made bold. A 10 pt title grows
    // to 16 pt.
    if (large.pointSizeF() > 0) large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    title->setFont(large);
    title->setAlignment(Qt::AlignHCenter);
    empty->addWidget(title);
    auto* description = secondaryLabel(
        QStringLiteral("Each screen becomes a page on the device after Now Playing."), emptyPage_);
    description->setAlignment(Qt::AlignHCenter);
    empty->addWidget(description);

    auto* controls = new QWidget(emptyPage_);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    emptyGridButton_ = new QPushButton(QStringLiteral("New Empty Grid"), controls);
    emptyGridButton_->setDefault(true);
    connect(emptyGridButton_, &QPushButton::clicked, this, [this] { addEmptyGrid(); });
    buttons->addWidget(emptyGridButton_);
    fromTemplateButton_ = new QToolButton(controls);
    fromTemplateButton_->setText(QStringLiteral("From Template"));
    fromTemplateButton_->setPopupMode(QToolButton::InstantPopup);
    fromTemplateButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* templates = new QMenu(fromTemplateButton_);
    fillTemplates(*templates);
    fromTemplateButton_->setMenu(templates);
    buttons->addWidget(fromTemplateButton_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Centred between stretches rather than by alignment, so that a text
    // that wraps is as tall as its own width needs.
    auto centred = [column](QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(widget);
        row->addStretch(1);
        column->addLayout(row);
    };
    emptyFailure_ = new WarningLine(controls);
    centred(emptyFailure_);
    column->addSpacing(8);
    centred(customScreensNote(QStringLiteral("Screens can run commands on your computer, so Tarn "
                                             "asks before showing each new one."),
                              controls));
    empty->addWidget(controls);
    empty->addStretch(1);
    pages_->addWidget(emptyPage_);

    // The list.
    auto* list = new FormPage(pages_);
    listPage_ = list;
    section_ = &list->addSection();
    // The section gets this box as one row, once. sync() then adds, moves and removes file rows
    // inside rowsLayout_ and never has to change the section.
    auto* rowsBox = new QWidget(section_);
    rowsLayout_ = new QVBoxLayout(rowsBox);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    section_->addRow(rowsBox);
    listFailure_ = new WarningLine(section_);
    section_->addRow(listFailure_);
    section_->setFooter(QStringLiteral(
        "Screens can run commands on your computer and fire actions from their buttons, so Tarn "
        "asks before showing a new one, and again whenever what it runs changes."));
    pages_->addWidget(listPage_);

    // Toolbar.
    newScreenMenu_ = new QMenu(this);
    QAction* grid = newScreenMenu_->addAction(symbolIcon(ScreenTemplate::emptyGrid().symbol),
                                              qs(ScreenTemplate::emptyGrid().name));
    connect(grid, &QAction::triggered, this, [this] { addEmptyGrid(); });
    newScreenMenu_->addSeparator();
    fillTemplates(*newScreenMenu_);
    newScreen_ = new InstantMenuAction(symbolIcon("plus"), QStringLiteral("New Screen"),
                                       newScreenMenu_, this);
    showInFileManager_ =
        new QAction(symbolIcon("folder"), QStringLiteral("Show in File Manager"), this);
    showInFileManager_->setToolTip(QStringLiteral("Show the Screens folder in the file manager"));
    connect(showInFileManager_, &QAction::triggered, this,
            [this] { openWithDefaultApplication(store_.folder()); });

    // The first sync() is called by hand because the store may already hold files. It comes last
    // since it uses the pages, the rows' layout, the template button and the action handlers.
    storeChanged_ = store_.onAnyChange.connect([this] { sync(); });
    sync();
}

// Defined here because the header only forward declares ScreenFileActionHandlers, and the
// unique_ptr needs the complete type to delete it.
CustomScreenFilesForm::~CustomScreenFilesForm() = default;

void CustomScreenFilesForm::fillTemplates(QMenu& menu) {
    for (const ScreenTemplate& screenTemplate : ScreenTemplate::catalog()) {
        QAction* action =
            menu.addAction(symbolIcon(screenTemplate.symbol), qs(screenTemplate.name));
        // The lambda holds a reference to the catalogue's entry, not a copy, so catalog() has to
        // return storage that outlives both menus filled here.
        connect(action, &QAction::triggered, this,
                [this, &screenTemplate] { addFromTemplate(screenTemplate); });
    }
}

// The same two actions on each call, still owned by the form.
QList<QAction*> CustomScreenFilesForm::toolbarActions() const {
    return {newScreen_, showInFileManager_};
}

// Null unless a confirmation is open: the finished handler clears the pointer, and QPointer does
// so if the box is destroyed first.
QMessageBox* CustomScreenFilesForm::trashConfirmation() const {
    return trashBox_;
}

ScreenPermissionsSheet* CustomScreenFilesForm::reviewSheet() const {
    return sheet_;
}

bool CustomScreenFilesForm::showsEmptyState() const {
    return pages_->currentWidget() == emptyPage_;
}

// Both lines carry the same message, so this only picks the one on the page in view.
WarningLine& CustomScreenFilesForm::failureLine() const {
    return showsEmptyState() ? *emptyFailure_ : *listFailure_;
}

std::vector<ScreenFileRow*> CustomScreenFilesForm::rows() const {
    std::vector<ScreenFileRow*> out;
    // rows_ is sorted by name, so the order on show comes from rowOrder_. at() relies on the two
    // holding the same names, which sync() ensures by replacing them together.
    for (const std::string& name : rowOrder_) out.push_back(rows_.at(name));
    return out;
}

std::filesystem::path CustomScreenFilesForm::fileOf(const std::string& fileName) const {
    return store_.folder() / fileName;
}

// Null when the store no longer lists the file. The pointer leads into what reports() gives, so
// use it at once and keep the file name, not the pointer, across a store change.
const CustomScreenStore::FileReport* CustomScreenFilesForm::reportOf(
    const std::string& fileName) const {
    for (const auto& report : store_.reports())
        if (report.fileName == fileName) return &report;
    return nullptr;
}

void CustomScreenFilesForm::openWithDefaultApplication(const std::filesystem::path& file) {
    workspace_.openURL(fileURL(file), [](bool) {});
}

// No failure becomes an empty message. Both lines are set, so a message survives a switch between
// the empty state and the list.
void CustomScreenFilesForm::setFailure(std::optional<std::string> failure) {
    failure_ = std::move(failure);
    const QString text = failure_ ? qs(*failure_) : QString();
    emptyFailure_->setMessage(text);
    listFailure_->setMessage(text);
}

void CustomScreenFilesForm::addEmptyGrid() {
    auto created = store_.createFromTemplate(ScreenTemplate::emptyGrid());
    if (!created) return setFailure(created.error().description());
    // The store returns the new screen's name without its extension: "Grid" opens as "Grid.json"
    // in the screens folder.
    Q_EMIT editRequested(fileOf(created.value() + ".json"));
    setFailure(std::nullopt);
}

// Unlike an empty grid, a screen from a template opens as text in the default application, not in
// the screen editor, and the navigator is asked to show it.
void CustomScreenFilesForm::addFromTemplate(const ScreenTemplate& screenTemplate) {
    auto created = store_.createFromTemplate(screenTemplate);
    if (!created) return setFailure(created.error().description());
    // A screen that waits for approval stays off the device.
    navigator_.show(DeviceScreen::custom(created.value()));
    openWithDefaultApplication(fileOf(created.value() + ".json"));
    setFailure(std::nullopt);
}

void CustomScreenFilesForm::openFile(const CustomScreenStore::FileReport& report) {
    const std::filesystem::path file = fileOf(report.fileName);
    if (report.editorProblem)
        openWithDefaultApplication(file);
    else
        Q_EMIT editRequested(file);
}

void CustomScreenFilesForm::duplicateFile(const CustomScreenStore::FileReport& report) {
    const std::filesystem::path file = fileOf(report.fileName);
    // Read as the store reads screen files: never a pipe or a device.
    auto bytes = readScreenFile(file);
    if (!bytes) return setFailure(file.filename().string() + " " + bytes.error());
    // The name asked for is the original's own stem, "Clock" for "Clock.json", so finding a free
    // one is left to createFile().
    auto created = store_.createFile(file.stem().string(), bytes.value());
    if (!created) return setFailure(created.error().description());
    setFailure(std::nullopt);
}

void CustomScreenFilesForm::confirmTrash(const CustomScreenStore::FileReport& report) {
    // Must come before trashing_ is set: reject() runs the old box's finished handler at once,
    // which clears trashBox_ and trashing_ without trashing anything. Done later, it would wipe
    // the new file's name.
    if (trashBox_) trashBox_->reject();
    trashing_ = report.fileName;
    auto* box = new QMessageBox(this);
    trashBox_ = box;
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Move to Trash"));
    box->setText(QStringLiteral("Move “%1” to the Trash?").arg(qs(report.fileName)));
    box->setInformativeText(
        QStringLiteral("Its page leaves the device. You can put the file back from the Trash; it "
                       "will ask for approval again."));
    QPushButton* move =
        box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return cancels rather than trashes. The Cancel button has to be added before it can be made
    // the default.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    // The report is captured by value, since the store's list may change while the box is open.
    connect(box, &QDialog::finished, this, [this, box, move, report] {
        // A custom button has no standard result code, so the button itself is compared. Escape or
        // a reject() from code never yields this button and so counts as a refusal.
        const bool confirmed = box->clickedButton() == move;
        box->deleteLater();
        if (trashBox_ != box) return;
        // Cleared before trashFile(), so that whatever reacts to the store's change finds no
        // confirmation pending.
        trashBox_ = nullptr;
        trashing_.reset();
        if (confirmed) trashFile(report);
    });
    box->open();
}

// Only the file name is used. The row stays until sync() finds the name gone from the store's
// reports.
void CustomScreenFilesForm::trashFile(const CustomScreenStore::FileReport& report) {
    auto moved = store_.moveToTrash(report.fileName);
    if (!moved) return setFailure(moved.error().description());
    setFailure(std::nullopt);
}

void CustomScreenFilesForm::review(const CustomScreen& screen) {
    // One sheet at a time: asking for another review closes the open one as rejected.
    if (sheet_) sheet_->reject();
    auto* sheet = new ScreenPermissionsSheet(screen, store_.trust(), this);
    sheet_ = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        // Only the current sheet clears the pointer, so an older one finishing late cannot hide a
        // newer one from reviewSheet().
        if (sheet_ == sheet) sheet_ = nullptr;
    });
    sheet->open();
}

// The row is made without a parent; sync() gives it one by inserting it in rowsLayout_. The
// lambdas capture the name, not a report, so a row outlives changes to its report, and a file that
// has gone adds no menu items and opens nothing.
ScreenFileRow* CustomScreenFilesForm::makeRow(const std::string& fileName) {
    auto* row =
        new ScreenFileRow(navigator_, store_, data_, fileName, [this, fileName](QMenu& menu) {
            if (const auto* report = reportOf(fileName))
                fileActions(menu, store_, navigator_, *report, workspace_, *revealer_,
                            *actionHandlers_);
        });
    connect(row, &ScreenFileRow::reviewRequested, this,
            [this](const CustomScreen& screen) { review(screen); });
    connect(row, &ScreenFileRow::openRequested, this, [this, fileName] {
        if (const auto* report = reportOf(fileName)) openFile(*report);
    });
    return row;
}

void CustomScreenFilesForm::sync() {
    std::vector<std::string> order;
    for (const auto& report : store_.reports()) order.push_back(report.fileName);
    // With the same names in the same order there is nothing to add, move or drop, so the existing
    // row widgets are left alone.
    if (order != rowOrder_) {
        std::map<std::string, ScreenFileRow*> kept;
        for (const std::string& name : order) {
            auto it = rows_.find(name);
            // Rows of files still listed move from rows_ to kept, so what remains in rows_ is what
            // must go. With rows A and B and the new order B, C: B is kept, C is made and A is
            // left over.
            kept[name] = it != rows_.end() ? it->second : makeRow(name);
            if (it != rows_.end()) rows_.erase(it);
        }
        // A row may be running the menu item that removed it: it goes later.
        for (auto& [name, row] : rows_) {
            rowsLayout_->removeWidget(row);
            // deleteLater() waits for the event loop; until then the row, already out of the
            // layout, would still be painted where it stood.
            row->hide();
            row->deleteLater();
        }
        rows_ = std::move(kept);
        rowOrder_ = std::move(order);
        // New widgets go last in the window's Tab order: the rows take Tab
        // in the order they show, where the form's own controls are.
        QWidget* before = fromTemplateButton_;
        for (size_t i = 0; i < rowOrder_.size(); ++i) {
            ScreenFileRow* row = rows_.at(rowOrder_[i]);
            // Positions before i are already final, so taking the row out and inserting it at i
            // sorts the layout in one pass. From B, A to the order A, B: A goes to 0, then B to 1.
            // For a new row the removal does nothing.
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(static_cast<int>(i), row);
            row->show();
            tabAfter(*before, *row);
            // The next row is chained after this row's actions button, so Tab runs from the
            // template button through the rows from top to bottom.
            before = &row->actionsButton();
        }
    }
    // Checked on every sync, even when the order is unchanged. showsEmptyState() and failureLine()
    // go by the page chosen here.
    pages_->setCurrentWidget(rowOrder_.empty() ? emptyPage_ : listPage_);
}

}  // namespace tarn
