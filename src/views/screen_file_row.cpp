/*
 * Builds the row widget for one screen file and fills menus with the actions a file offers. The
 * constructor lays out the widgets once and ties four change signals to refresh(), which works out
 * the whole model anew and writes it into those widgets. Only the notes are rebuilt as widgets,
 * and only when they differ from the ones on show. The row's two menus, on the button and on right
 * click, get their entries from the callback passed in, while fileActions() turns a file's report
 * into such entries.
 */
#include "views/screen_file_row.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "device/screen_navigator.h"
#include "platform/file_revealer.h"
#include "platform/linux/qt_text.h"
#include "platform/workspace.h"
#include "screens/screen_data_sources.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {

namespace {

// A font sized in pixels reports a point size of -1, so it keeps its size and takes only the
// weight. A 10 pt font with factor 0.85 becomes 8.5 pt.
QFont sized(QFont font, double factor, QFont::Weight weight = QFont::Normal) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Leaves the colour as a function of the palette, so it can be worked out again for another
// palette. The value is captured by copy because the function outlives this call.
PaletteColor rowTone(RowColor color) {
    return [color](const QPalette& palette) { return rowColor(color, palette); };
}

}  // namespace

QColor rowColor(RowColor color, const QPalette& palette) {
    switch (color) {
        case RowColor::secondary:
            return secondaryLabelColor(palette);
        case RowColor::orange:
            return readableColor(kWarningOrange, palette);
        case RowColor::red:
            return readableColor(kFailureRed, palette);
    }
    // Reached only by a value that matches no case above; without it the function would run off
    // its end, which is undefined behaviour.
    return secondaryLabelColor(palette);
}

// The navigator, store and data sources are kept by reference and must outlive the row. Labels and
// buttons are made without a parent and get one once their layout joins the column.
ScreenFileRow::ScreenFileRow(const ScreenNavigator& navigator, CustomScreenStore& store,
                             ScreenDataSources& data, std::string fileName, FillMenu fillMenu,
                             QWidget* parent)
    : QWidget(parent),
      navigator_(navigator),
      store_(store),
      data_(data),
      fileName_(std::move(fileName)),
      fillMenu_(std::move(fillMenu)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 3, 0, 3);
    column->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    status_ = new QLabel;
    status_->setFixedWidth(22);
    status_->setAlignment(Qt::AlignCenter);
    line->addWidget(status_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    title_ = new QLabel;
    title_->setFont(sized(font(), 1.0, QFont::Medium));
    titleLine->addWidget(title_);
    badge_ = new QLabel(tr("On Device"));
    badge_->setFont(sized(font(), 0.85, QFont::Medium));
    badge_->setContentsMargins(5, 1, 5, 1);
    // Its small text reads on its own grey ground in the full text colour:
    // a fainter one falls under 4.5:1 once antialiased.
    setPaletteStyleSheet(*badge_, [this] {
        const QPalette palette = inheritedPalette(*badge_);
        // The grey, at alpha 46 of 255 or about 18%, is mixed into the window colour first: name()
        // below writes #rrggbb and would drop the alpha, leaving a full mid grey.
        const QColor ground =
            composited(QColor(128, 128, 128, 46), palette.color(QPalette::Window));
        QPalette onBadge = palette;
        // All three background roles get the badge's ground, so the text colour is chosen for the
        // badge and not for the window around it.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            onBadge.setColor(role, ground);
        return QString("QLabel { color: %1; background: %2; border-radius: 7px; }")
            .arg(readableColor(palette.color(QPalette::WindowText), onBadge).name(), ground.name());
    });
    titleLine->addWidget(badge_);
    titleLine->addStretch();
    texts->addLayout(titleLine);
    detail_ = new QLabel;
    detail_->setFont(sized(font(), 0.92));
    texts->addWidget(detail_);
    line->addLayout(texts, 1);
    line->addSpacing(8);

    allow_ = new QPushButton(tr("Allow…"));
    connect(allow_, &QPushButton::clicked, this, [this] {
        if (model_.pendingScreen) Q_EMIT reviewRequested(*model_.pendingScreen);
    });
    line->addWidget(allow_);
    edit_ = new QPushButton(tr("Edit"));
    connect(edit_, &QPushButton::clicked, this, &ScreenFileRow::openRequested);
    line->addWidget(edit_);
    actionsButton_ = new QToolButton;
    actionsButton_->setIcon(symbolIcon("ellipsis.circle"));
    // Without an icon the button would be blank, so it falls back to a text ellipsis.
    if (actionsButton_->icon().isNull()) actionsButton_->setText("…");
    actionsButton_->setAutoRaise(true);
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(*actionsButton_);
    actionsMenu_ = new QMenu(actionsButton_);
    connect(actionsMenu_, &QMenu::aboutToShow, this, [this] {
        // Emptied and refilled just before it shows, so the entries match the state at that
        // moment. clear() also deletes the old actions the menu owns, and their connections with
        // them.
        actionsMenu_->clear();
        if (fillMenu_) fillMenu_(*actionsMenu_);
    });
    actionsButton_->setMenu(actionsMenu_);
    line->addWidget(actionsButton_);
    column->addLayout(line);

    notesBox_ = new QWidget;
    notes_ = new QVBoxLayout(notesBox_);
    // 22 for the status icon plus 10 of line spacing, so the notes start at the same left edge as
    // the title.
    notes_->setContentsMargins(32, 0, 0, 0);
    notes_->setSpacing(3);
    column->addWidget(notesBox_);

    auto follow = [this] { refresh(); };
    screenChanged_ = navigator_.onChange.connect(follow);
    screensChanged_ = store_.onAnyChange.connect(follow);
    approvalsChanged_ = store_.trust().onChange.connect(follow);
    failuresChanged_ = data_.onFailuresChange.connect(follow);
    // Has to come last, because refresh() writes to the widgets made above.
    refresh();
}

void ScreenFileRow::refresh() {
    CustomScreenStore& store = store_;
    // A file that left the folder keeps its last report until the form drops the row.
    for (const auto& report : store.reports())
        if (report.fileName == fileName_) report_ = report;
    // Until a report has matched, report_ is still an empty one; the name ties the model to this
    // row's file even then.
    report_.fileName = fileName_;
    model_ = screenFileRow(report_, store.screen(screenIDOfFile(fileName_)), store.trust(),
                           navigator_.fields().activeScreen,
                           sourceFailures(data_.failures(), fileName_));

    setSymbolPixmap(*status_, model_.statusSymbol, 20, rowTone(model_.statusColor));
    status_->setToolTip(qs(model_.statusHelp));
    status_->setAccessibleName(qs(model_.statusName));
    title_->setText(qs(model_.title));
    badge_->setVisible(model_.isOnDevice);
    detail_->setText(qs(model_.detailLine));
    // Both arms of the conditional need a common type, hence the explicit PaletteColor around the
    // function.
    setTextColor(*detail_, model_.pendingScreen ? fixedColor(kWarningOrange)
                                                : PaletteColor(secondaryLabelColor));
    allow_->setVisible(model_.pendingScreen.has_value());
    allow_->setToolTip(qs(model_.allowHelp));
    edit_->setToolTip(qs(model_.editHelp));
    // Each row's buttons read with the screen they act on.
    allow_->setAccessibleName(tr("Allow ") + qs(model_.title) + QStringLiteral("…"));
    edit_->setAccessibleName(tr("Edit ") + qs(model_.title));
    actionsButton_->setAccessibleName(qs(model_.actionsLabel));
    actionsButton_->setToolTip(qs(model_.actionsLabel));
    // Rebuilding replaces the labels and would drop any text the user has selected in them, so
    // unchanged notes are left alone.
    if (model_.notes != shownNotes_) showNotes();
}

// shownNotes_ records what the widgets show and must change together with them, as refresh()
// compares against it.
void ScreenFileRow::showNotes() {
    shownNotes_ = model_.notes;
    // A layout item does not own its widget, so both are deleted here; the widget takes its icon
    // and text labels along. takeAt(0) returns null on an empty layout, which ends the loop.
    while (QLayoutItem* item = notes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Note& note : shownNotes_) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* icon = new QLabel;
        setSymbolPixmap(*icon, note.symbol, 14, rowTone(note.color));
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(qs(note.text));
        // noteLabels() finds the text labels by this name, which the icon labels lack.
        text->setObjectName("noteText");
        text->setFont(sized(font(), 0.92));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextColor(*text, rowTone(note.color));
        layout->addWidget(text, 1);
        notes_->addWidget(line);
    }
    notesBox_->setVisible(!shownNotes_.empty());
}

// The pointers hold only until the next showNotes(), which deletes the labels.
std::vector<QLabel*> ScreenFileRow::noteLabels() const {
    std::vector<QLabel*> labels;
    for (QLabel* label : notesBox_->findChildren<QLabel*>("noteText")) labels.push_back(label);
    return labels;
}

void ScreenFileRow::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_EMIT openRequested();
    event->accept();
}

void ScreenFileRow::contextMenuEvent(QContextMenuEvent* event) {
    // Not modal: a reload of the folder may take this row away while the menu is open.
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself on closing. As a child of the row
    // it also goes when the row does.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (fillMenu_) fillMenu_(*menu);
    // A menu that is never shown never closes either, so an empty one is deleted by hand.
    if (menu->isEmpty())
        delete menu;
    else
        menu->popup(event->globalPos());
    event->accept();
}

// The callbacks run after this call, so they hold copies of the id, path, report, screen and
// handlers. The navigator, workspace and revealer are not copied and must outlive the menu's
// actions.
void fileActions(QMenu& menu, CustomScreenStore& store, ScreenNavigator& navigator,
                 const CustomScreenStore::FileReport& report, Workspace& workspace,
                 FileRevealer& revealer, const ScreenFileActionHandlers& handlers) {
    using Kind = ScreenFileAction::Kind;
    const std::string id = screenIDOfFile(report.fileName);
    const CustomScreen* parsed = store.screen(id);
    // A copy for the review action, which runs later; the pointer itself is used only during this
    // call.
    const std::optional<CustomScreen> screen =
        parsed ? std::optional<CustomScreen>(*parsed) : std::nullopt;
    const std::filesystem::path file = store.folder() / report.fileName;
    ScreenNavigator* shower = &navigator;

    for (const ScreenFileAction& item : screenFileActions(report, parsed, store.trust())) {
        if (item.kind == Kind::divider) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(symbolIcon(item.symbol), qs(item.title));
        action->setEnabled(item.enabled);
        if (item.destructive) action->setProperty("destructive", true);
        std::function<void()> run;
        switch (item.kind) {
            case Kind::showOnDevice:
                run = [shower, id] { shower->show(DeviceScreen::custom(id)); };
                break;
            case Kind::review:
                run = [review = handlers.review, screen] {
                    // Does nothing when the store had no such screen or the host set no handler;
                    // calling an empty std::function would throw.
                    if (review && screen) review(*screen);
                };
                break;
            case Kind::edit:
                run = [edit = handlers.edit, file] {
                    if (edit) edit(file);
                };
                break;
            case Kind::editAsText:
                run = [&workspace, file] { workspace.openURL(fileURL(file), [](bool) {}); };
                break;
            case Kind::duplicate:
                run = [duplicate = handlers.duplicate, report] {
                    if (duplicate) duplicate(report);
                };
                break;
            case Kind::reveal:
                run = [&revealer, file] { revealer.reveal(file); };
                break;
            case Kind::trash:
                run = [trash = handlers.trash, report] {
                    if (trash) trash(report);
                };
                break;
            // Dividers have already left the loop body above; the case keeps the switch complete.
            case Kind::divider:
                break;
        }
        // With the action as context too, the connection and its copies go when the action is
        // deleted.
        QObject::connect(action, &QAction::triggered, action, [run] { run(); });
    }
}

}  // namespace tarn
